#include "core/link/dataset_store.hpp"

namespace nivaro {

void DatasetStore::clear() {
    header.clear();
    dataset.clear();
    listdataset.clear();
    header_current.clear();
    dataset_current.clear();
    dataflag = 0;
}

std::string dataset_label(std::size_t position, const Header& h) {
    std::string label = std::to_string(position);
    label += " - ";
    label += text_or_empty(h, key::kTimeStart);
    return label;
}

}  // namespace nivaro
