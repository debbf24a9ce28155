// The local library's side of the sync with the lab-library server: what it has not sent yet
// (datasets, sources, history rows), marking what was sent, and taking in what other computers
// sent. Rows from the server are appended to the local history as new rows of its chain, with
// their own id, stamp and place in the server's order, so `verify` still passes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/library/library.hpp"

namespace nivaro::library {

class SqliteDb;

struct OutDataset {
    std::int64_t id = 0;
    DatasetKey key;
    std::string lines;
    std::string first_seen;
};

struct OutSource {
    std::int64_t id = 0;
    std::int64_t dataset_id = 0;
    Source source;
};

// A history row of a dataset as the server keeps it; `dataset_id` is the library's own.
struct SharedRow {
    std::int64_t history_id = 0;  // the local row (outgoing rows)
    std::int64_t seq = 0;         // the server's order (incoming rows)
    std::string uid;
    std::int64_t dataset_id = 0;
    ChangeStamp stamp;
    std::string key;
    std::string before;
    std::string after;
};

// What waits to be sent.
struct Unsent {
    std::size_t datasets = 0;
    std::size_t sources = 0;
    std::size_t rows = 0;
    bool any() const { return datasets || sources || rows; }
};

class SyncOutbox {
  public:
    // Opens the library file at `path` (brought up to date first). Throws LibraryError.
    explicit SyncOutbox(const std::string& path);
    ~SyncOutbox();
    SyncOutbox(const SyncOutbox&) = delete;
    SyncOutbox& operator=(const SyncOutbox&) = delete;

    // The lab library on the server this one syncs with: another one than last time forgets
    // what was sent, so everything goes to the new one.
    void bind_to(const std::string& library_id);

    Unsent unsent();
    std::vector<OutDataset> unsent_datasets();
    std::vector<OutSource> unsent_sources();
    // The rows of datasets not sent yet, in the order written; a row without an id gets one.
    std::vector<SharedRow> unsent_rows();
    // The server's id of a dataset sent, when it was.
    std::optional<std::int64_t> server_id(std::int64_t dataset_id);

    // What the server took: each in its own small transaction, or together in begin()/commit().
    void sent_dataset(std::int64_t dataset_id, std::int64_t server_id);
    void sent_source(std::int64_t source_id);
    void sent_row(std::int64_t history_id, std::int64_t seq);

    // The server's rows and sources up to these were taken in.
    std::int64_t fetched_rows_through();
    std::int64_t fetched_sources_through();

    // Taking in, inside begin()...commit() (rolled back by the destructor or begin() again):
    // the library's id of the server's dataset, when it holds it.
    std::optional<std::int64_t> local_id(std::int64_t server_id);
    // The server's dataset, found by its identity or added (its receipt comes as a row).
    Recorded take_dataset(std::int64_t server_id, const OutDataset& d);
    // True when the library did not hold that source.
    bool take_source(std::int64_t dataset_id, const Source& s);
    // A row of the server: one known here gets its place in the order; another is appended.
    // True when it was appended.
    bool take_row(const SharedRow& row);
    void set_fetched_through(std::int64_t rows, std::int64_t sources);

    void begin();
    // Commits, after the listed figures of the datasets that gained rows follow their history.
    void commit();

  private:
    std::string mark(const char* name);
    void set_mark(const char* name, const std::string& value);

    std::unique_ptr<SqliteDb> db_;
    struct Open;
    std::unique_ptr<Open> open_;
};

// A new id for a history row: 128 random bits in hex, with the computer's name.
std::string new_row_uid(const std::string& computer);

}  // namespace nivaro::library
