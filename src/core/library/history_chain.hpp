// The history's tamper evidence: each row's hash covers its own content and the hash of the
// row before it, so a row changed, removed or slipped in outside the program breaks the chain
// from there on. The hash is the one that identifies a dataset's lines (lines_hash): anyone
// with this program can forge a whole new chain, but an edit by hand or by another tool shows.
#pragma once

#include <string>

#include "core/library/library.hpp"

namespace nivaro::library {

// The hash of `row` (its id, dataset, stamp, key and values; not its own hash) after the row
// whose hash is `previous` ("" for the first row).
std::string history_hash(const std::string& previous, const HistoryRow& row);

}  // namespace nivaro::library
