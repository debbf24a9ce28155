// The identity comes from the system, or from a test's stand-in.
#include "core/platform/user_identity.hpp"

#include <atomic>

namespace nivaro::platform {

namespace {

std::atomic<const UserIdentity*> g_stand_in{nullptr};

}  // namespace

void stand_in_for_identity(const UserIdentity* identity) {
    g_stand_in.store(identity);
}

UserIdentity current_identity() {
    UserIdentity id;
    if (const UserIdentity* s = g_stand_in.load())
        id = *s;
    else
        id = os::current_identity();
    if (id.user.empty()) id.user = "unknown";
    if (id.computer.empty()) id.computer = "unknown";
    return id;
}

}  // namespace nivaro::platform
