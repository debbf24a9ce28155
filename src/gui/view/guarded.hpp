// Runs the body of a button, chooser or chart handler so that a failure ends only that handler:
// it is written to the console as one line and the window stays usable.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "core/model/notes.hpp"

namespace nivaro::view {

template <class Body>
void guarded(Notes& notes, const char* name, Body&& body) noexcept {
    try {
        try {
            std::forward<Body>(body)();
        } catch (const std::exception& e) {
            notes.note(std::string(name) + " failed: " + e.what());
        } catch (...) {
            notes.note(std::string(name) + " failed");
        }
    } catch (...) {
        // The console itself failed: nothing more to tell.
    }
}

}  // namespace nivaro::view
