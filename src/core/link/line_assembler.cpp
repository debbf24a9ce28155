#include "core/link/line_assembler.hpp"

namespace nivaro {

std::size_t LineAssembler::add(std::string_view bytes,
                               const std::function<void(std::string_view)>& on_line) {
    std::size_t lines = 0;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::size_t room = kMaxLineBytes - partial_.size();
        if (take > room || (take == room && lf == std::string_view::npos)) {
            // An over-long line: its first kMaxLineBytes go as one piece.
            partial_.append(bytes.substr(0, room));
            bytes.remove_prefix(room);
        } else if (lf == std::string_view::npos) {
            partial_.append(bytes);
            return lines;
        } else if (partial_.empty()) {
            // The usual case: a whole line inside one read, handed over without a copy.
            on_line(bytes.substr(0, take));
            bytes.remove_prefix(take);
            ++lines;
            continue;
        } else {
            partial_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
        }
        on_line(partial_);
        partial_.clear();
        ++lines;
    }
    return lines;
}

}  // namespace nivaro
