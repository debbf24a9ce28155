// Whole lines out of received bytes. A piece that a read time-out cut off waits for the rest
// of its line; a line longer than kMaxLineBytes is handed over in pieces of that size, so a
// stream without line ends cannot grow the buffer without bound. The reader thread and every
// replay of a saved download cut lines with it, so both see the same lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nivaro {

inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

class LineAssembler {
  public:
    // Hands every line completed by `bytes` (with its '\n') to `on_line`, in order. Returns the
    // number of lines handed over.
    std::size_t add(std::string_view bytes, const std::function<void(std::string_view)>& on_line);
    // Bytes of a line not yet complete.
    bool pending() const { return !partial_.empty(); }
    // Forgets the unfinished line (its end was lost with the link).
    void discard() { partial_.clear(); }

  private:
    std::string partial_;
};

}  // namespace nivaro
