#include "core/cli/library_edits.hpp"

#include <ostream>

#include "core/library/sqlite_library.hpp"

namespace nivaro::cli {

namespace {

constexpr std::string_view kUserKeys[] = {key::kLabel, key::kCalibrationEdit, key::kFluoManual,
                                          key::kAbsManual};

}  // namespace

std::string apply_library_edits(std::vector<Dataset>& datasets) {
    try {
        const auto lib = library::open_user_library();
        for (Dataset& d : datasets)
            if (const auto id = lib->find(d)) library::apply_saved_edits(d.header, lib->edits(*id));
    } catch (const library::LibraryError& e) {
        return e.what();
    }
    return {};
}

bool record_download(const std::vector<Dataset>& received, const std::vector<Dataset>& edited,
                     const std::string& source_file, std::ostream& err) {
    try {
        const auto lib = library::open_user_library();
        const auto recorded = lib->record(received, {source_file, ""});
        std::size_t fresh = 0;
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            fresh += recorded[i].is_new ? 1 : 0;
            if (i >= edited.size()) continue;
            for (std::string_view k : kUserKeys) {
                const std::string_view before = text_or_empty(received[i].header, k);
                const std::string_view after = text_or_empty(edited[i].header, k);
                if (before != after) lib->save_edit(recorded[i].id, {k, std::string(after)});
            }
        }
        err << "library: " << recorded.size() << " datasets (" << fresh << " new)\n";
        return true;
    } catch (const library::LibraryError& e) {
        err << "nivaro-cli download: not kept in the library: " << e.what() << '\n';
        return false;
    }
}

}  // namespace nivaro::cli
