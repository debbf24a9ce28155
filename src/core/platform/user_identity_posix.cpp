#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/platform/user_identity.hpp"

namespace nivaro::platform::os {

UserIdentity current_identity() {
    UserIdentity id;
    // The account the program runs as, not a variable of its environment anyone can set.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        id.user = found->pw_name;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) id.computer = host;
    return id;
}

}  // namespace nivaro::platform::os
