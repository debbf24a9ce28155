/*
 * Writes notes to a borrowed stream; a repeated note is flushed once, after its last line.
 */
#include "core/model/notes.hpp"

#include <ostream>

namespace nivaro {

void StreamNotes::note(std::string_view line) {
    out_ << line << '\n' << std::flush;
}

void StreamNotes::note_times(std::string_view line, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) out_ << line << '\n';
    out_.flush();
}

}  // namespace nivaro
