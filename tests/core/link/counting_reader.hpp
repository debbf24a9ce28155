// The live side of the tests that compare a download read through a pseudo-terminal with its
// saved copy: a started reader that counts the datasets it closes, with a capture writer.
#pragma once

#include <atomic>
#include <memory>

#include "core/link/capture_writer.hpp"
#include "core/link/dataset_store.hpp"
#include "core/link/serial_reader.hpp"

namespace nivaro::testing {

struct CountingReader {
    DatasetStore store;
    std::atomic<int> closes{0};
    link::CaptureWriter writer;
    std::unique_ptr<link::SerialReader> reader;  // declared last: gone before the store and writer

    CountingReader(int read_timeout_ms, double silence_close_s) {
        link::ReaderEvents events;
        events.on_dataset_closed = [this] { ++closes; };
        reader = std::make_unique<link::SerialReader>(store, nullptr, std::move(events));
        reader->set_timing(read_timeout_ms, silence_close_s);
    }
};

}  // namespace nivaro::testing
