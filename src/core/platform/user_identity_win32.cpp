/*
 * Asks Windows for the user and computer names and converts them to UTF-8. A failed call leaves
 * its name empty, which the platform-level current_identity() turns into "unknown".
 */
#include "core/platform/user_identity.hpp"
#include "core/platform/win32_text.hpp"

namespace nivaro::platform::os {

UserIdentity current_identity() {
    UserIdentity id;
    wchar_t user[257] = {};  // UNLEN + 1
    // Capacity going in, length coming out.
    DWORD user_length = 257;
    if (::GetUserNameW(user, &user_length) && user_length > 0)
        id.user = narrow(std::wstring(user, user_length - 1));  // the length counts the null
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD computer_length = MAX_COMPUTERNAME_LENGTH + 1;
    if (::GetComputerNameW(computer, &computer_length))
        id.computer = narrow(std::wstring(computer, computer_length));  // without the null
    return id;
}

}  // namespace nivaro::platform::os
