// Sorts download lines into datasets.
#pragma once

#include <array>
#include <string_view>

#include "core/link/dataset_store.hpp"

namespace nivaro {

// Handles one download line. The caller holds store.mutex. Returns true when the line closed
// a dataset (the store gained one and its labels were rebuilt). Never throws on any input
// except std::bad_alloc.
bool process_data(DatasetStore& store, std::string_view string_data);

// Stores "key:value" (split at the first ':', both verbatim) into `header`; no ':' does nothing.
void process_header(Header& header, std::string_view data);

// True when the six fields make an acceptable sample row.
bool filter_data(const std::array<std::string_view, 6>& split_data);

}  // namespace nivaro
