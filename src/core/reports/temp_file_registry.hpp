// Between temp_files.cpp and the platform's stop handling (temp_files_posix.cpp,
// temp_files_win32.cpp): the registered temporary files, removed when the program is stopped.
#pragma once

namespace nivaro {

// Removes every registered temporary file. Safe in a signal handler.
void remove_registered_temp_files();

// Removes one file; safe in a signal handler. Platform side.
void remove_temp_file_now(const char* path);

// Removes the file `name` in the folder `dir`; safe in a signal handler. Platform side.
void remove_temp_file_in_now(const char* dir, const char* name);

}  // namespace nivaro
