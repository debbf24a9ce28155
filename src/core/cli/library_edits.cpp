/*
 * Connects commands to the user's library: overlays saved edits on datasets, reads the limits and
 * records what a download received. Each operation builds its own writer over the same library and
 * queue file. The two that read flush the queue first, so that changes waiting from earlier runs
 * are in the library before it is read, and they return the reason as text when it cannot be.
 * Recording a download goes through the writer's record and save_edit, which leave in the queue
 * what the library cannot take now.
 */
#include "core/cli/library_edits.hpp"

#include <optional>
#include <ostream>

#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture_files.hpp"

namespace nivaro::cli {

namespace {

// The header keys that count as a user's edit. any_edit and record_download compare these alone,
// so a change to another key is neither saved nor reported here.
constexpr std::string_view kUserKeys[] = {key::kLabel, key::kCalibrationEdit, key::kFluoManual,
                                          key::kAbsManual};

// Pairs the datasets by position and stops at the shorter list. record_download asks this when
// recording has failed, to tell whether edits were lost along with the datasets.
bool any_edit(const std::vector<Dataset>& received, const std::vector<Dataset>& edited) {
    for (std::size_t i = 0; i < received.size() && i < edited.size(); ++i)
        for (std::string_view k : kUserKeys)
            if (text_or_empty(received[i].header, k) != text_or_empty(edited[i].header, k))
                return true;
    return false;
}

}  // namespace

library::LibraryWriter user_library_writer() {
    return library::LibraryWriter([] { return library::open_user_library(); },
                                  library::queue_file_of(link::library_file()));
}

void write_queued(library::LibraryWriter& writer, std::string_view command, std::ostream& err) {
    if (writer.flush()) return;
    const library::QueueCounts waiting = writer.queued();
    // A failed flush with no change waiting leaves nothing to report, so nothing is printed.
    if (waiting.changes == 0) return;
    err << command << ": " << waiting.changes << " changes to the library (" << waiting.edits
        << " edits) still wait in " << writer.queue_file() << ": " << writer.problem() << '\n';
}

std::string apply_library_edits(std::vector<Dataset>& datasets, std::ostream& err) {
    library::LibraryWriter writer = user_library_writer();
    write_queued(writer, "nivaro-cli", err);
    library::Library* lib = writer.library();
    if (!lib) return writer.problem();
    try {
        // A dataset the library does not hold keeps its header as it came. The edits are applied
        // in place, so if a read throws, the datasets before it already carry theirs.
        for (Dataset& d : datasets)
            if (const auto id = lib->find(d)) library::apply_saved_edits(d.header, lib->edits(*id));
    } catch (const library::LibraryError& e) {
        return e.what();
    }
    return {};
}

std::string read_library_limits(ExportOptions& options, std::ostream& err) {
    // Returns before the writer is made, so a run without limits neither opens the library nor
    // flushes its queue.
    if (!options.with_limits) return {};
    library::LibraryWriter writer = user_library_writer();
    write_queued(writer, "nivaro-cli", err);
    library::Library* lib = writer.library();
    if (!lib) return writer.problem();
    try {
        options.limits = lib->limits();
    } catch (const library::LibraryError& e) {
        return e.what();
    }
    return {};
}

bool record_download(const std::vector<Dataset>& received, const std::vector<Dataset>& edited,
                     const std::string& source_file, std::ostream& err) {
    library::LibraryWriter writer = user_library_writer();
    std::optional<std::vector<library::Recorded>> recorded;
    std::size_t edits = 0, queued_edits = 0;
    try {
        // An empty result means the datasets went to the queue and have no ids yet; a throw means
        // they were not kept at all.
        recorded = writer.record(received, {source_file, ""});
    } catch (const library::LibraryError& e) {
        err << "nivaro-cli download: not kept in the library: " << e.what() << '\n';
        if (!any_edit(received, edited)) return true;
        err << "nivaro-cli download: the edits given are not in the library\n";
        return false;
    }
    try {
        for (std::size_t i = 0; i < received.size() && i < edited.size(); ++i) {
            for (std::string_view k : kUserKeys) {
                const std::string_view before = text_or_empty(received[i].header, k);
                const std::string_view after = text_or_empty(edited[i].header, k);
                if (before == after) continue;
                ++edits;
                // Entry i of recorded belongs to received[i]. Without an id the edit has to be
                // tied to the dataset itself, which is why received[i] is passed as well.
                const std::optional<std::int64_t> id =
                    recorded ? std::optional<std::int64_t>((*recorded)[i].id) : std::nullopt;
                if (!writer.save_edit(received[i], id, {k, std::string(after)})) ++queued_edits;
            }
        }
    } catch (const library::LibraryError& e) {
        err << "nivaro-cli download: the edits given are not in the library, nor kept to be "
               "saved later: "
            << e.what() << '\n';
        return false;
    }
    if (recorded && queued_edits == 0) {
        std::size_t fresh = 0;
        for (const auto& r : *recorded) fresh += r.is_new ? 1 : 0;
        err << "library: " << recorded->size() << " datasets (" << fresh << " new)\n";
    } else {
        // With 3 datasets and 2 edits, a download that was not recorded reports "3 datasets and 2
        // edits wait". If the datasets were recorded and one edit was queued, it reports "1 edits
        // wait".
        err << "library: not available now (" << writer.problem() << "): "
            << (recorded ? std::string() : std::to_string(received.size()) + " datasets and ")
            << (recorded ? queued_edits : edits) << " edits wait in " << writer.queue_file()
            << " and are saved when it can take them\n";
    }
    return true;
}

}  // namespace nivaro::cli
