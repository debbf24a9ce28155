// Where the programs keep the user's data, one implementation per platform.
#pragma once

#include <string>

namespace nivaro::platform {

// The program's folder of the user's data (not created here):
//   Linux:   $XDG_DATA_HOME/nivaro-downloader (else ~/.local/share/nivaro-downloader)
//   Windows: %LOCALAPPDATA%\NIVARO Downloader
std::string user_data_folder();

}  // namespace nivaro::platform
