// The user and computer names the system would give, set for a test through the platform layer.
#pragma once

#include <string>

#include "core/platform/user_identity.hpp"

namespace nivaro::testing {

class ScopedIdentity {
  public:
    ScopedIdentity(std::string user, std::string computer)
        : identity_{std::move(user), std::move(computer)} {
        platform::stand_in_for_identity(&identity_);
    }
    ~ScopedIdentity() { platform::stand_in_for_identity(nullptr); }
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;
    void set_user(std::string user) { identity_.user = std::move(user); }

  private:
    platform::UserIdentity identity_;
};

}  // namespace nivaro::testing
