// Console notes kept for a test to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/notes.hpp"

namespace nivaro {

class RecordedNotes : public Notes {
  public:
    void note(std::string_view line) override { lines.emplace_back(line); }
    bool has(std::string_view line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    // All notes, one per line.
    std::string text() const {
        std::string all;
        for (const std::string& l : lines) all += l + '\n';
        return all;
    }

    std::vector<std::string> lines;
};

}  // namespace nivaro
