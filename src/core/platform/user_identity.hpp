// Who makes a change and on which computer, as the system names them (the library's history
// records them; the user never types them), one implementation per platform
// (user_identity_posix.cpp, user_identity_win32.cpp).
#pragma once

#include <string>

namespace nivaro::platform {

struct UserIdentity {
    std::string user;      // the system's user name
    std::string computer;  // the computer's name
};

// The user and the computer, or a test's stand-in; "unknown" for a name the system does not
// give.
UserIdentity current_identity();

// Makes `identity` stand in from now on (nullptr: the system's again). The pointer is kept, so
// it must outlive its use; set while no change is being made.
void stand_in_for_identity(const UserIdentity* identity);

// The system's own answer.
namespace os {
UserIdentity current_identity();
}  // namespace os

}  // namespace nivaro::platform
