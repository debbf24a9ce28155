// Console notes: single plain lines for whoever runs the program. The window writes them to
// standard output, nivaro-cli to standard error (its standard output lists written files).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace nivaro {

class Notes {
  public:
    virtual ~Notes() = default;
    // One line, without its line break.
    virtual void note(std::string_view line) = 0;
    // The same line `times` times (a note given once per sample).
    virtual void note_times(std::string_view line, std::size_t times) {
        for (std::size_t i = 0; i < times; ++i) note(line);
    }
};

// Each note as one line on a stream, flushed.
class StreamNotes : public Notes {
  public:
    explicit StreamNotes(std::ostream& out) : out_(out) {}
    void note(std::string_view line) override;
    void note_times(std::string_view line, std::size_t times) override;

  private:
    std::ostream& out_;
};

// Forgets every note (tests, benchmarks).
class NoNotes : public Notes {
  public:
    void note(std::string_view) override {}
};

}  // namespace nivaro
