// The window's console for tests that read what reaches standard output.
#pragma once

#include <iostream>

#include "core/model/notes.hpp"

namespace nivaro {

inline Notes& console_notes() {
    static StreamNotes notes(std::cout);
    return notes;
}

}  // namespace nivaro
