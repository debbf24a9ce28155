#include "core/library/history_chain.hpp"

#include "core/library/dataset_identity.hpp"

namespace nivaro::library {

namespace {

// Each field behind its length, so that no two rows give the same text.
void add(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

}  // namespace

std::string history_hash(const std::string& previous, const HistoryRow& row) {
    std::string text;
    add(text, previous);
    add(text, std::to_string(row.id));
    add(text, row.dataset_id ? std::to_string(*row.dataset_id) : std::string());
    add(text, row.stamp.changed_at);
    add(text, row.stamp.local_offset);
    add(text, row.stamp.changed_by);
    add(text, row.stamp.computer);
    add(text, row.key);
    add(text, row.before);
    add(text, row.after);
    add(text, row.stamp.reason);
    return lines_hash(text);
}

}  // namespace nivaro::library
