// Runs the body of a button, chooser or chart handler so that a failure ends only that handler:
// it is written to the console as one line and the window stays usable.
#pragma once

#include <exception>
#include <iostream>
#include <utility>

namespace nivaro::view {

template <class Body>
void guarded(const char* name, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        std::cout << name << " failed: " << e.what() << std::endl;
    } catch (...) {
        std::cout << name << " failed" << std::endl;
    }
}

}  // namespace nivaro::view
