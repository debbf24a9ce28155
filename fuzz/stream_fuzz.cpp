// Arbitrary bytes through everything a download touches: the capture reader, the parser,
// series, summary lines, markers, CSV text and file names of every closed dataset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/link/capture.hpp"
#include "core/model/markers.hpp"
#include "core/model/series.hpp"
#include "core/model/series_queries.hpp"
#include "core/model/summary.hpp"
#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"

// The input goes in as one whole capture, and a broken rule ends in std::abort, which the fuzzer
// reports as a crash with that input. Results cast to void are computed only to exercise the code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nivaro;
    DownloadState store;
    replay_capture(store, std::string_view(reinterpret_cast<const char*>(data), size));
    // The lists run in parallel, one entry per dataset. listdataset differs only when there is no
    // header: it then still holds one entry, hence the 1.
    if (store.header.size() != store.dataset.size() || store.flaws.size() != store.header.size() ||
        store.listdataset.size() != (store.header.empty() ? 1 : store.header.size()))
        std::abort();
    for (std::size_t i = 0; i < store.size(); ++i) {
        const Header& h = store.header[i];
        if (h.count("DataSet")) std::abort();
        SampleSeries s = derive_series(h, store.dataset[i]);
        const std::size_t n = s.size();
        // l_tilted may be empty, but once filled it needs one value per sample like the others.
        if (s.l_elapsed_h.size() != n || s.l_absorbance.size() != n ||
            s.l_abs_missing.size() != n || (!s.l_tilted.empty() && s.l_tilted.size() != n))
            std::abort();
        const int floor = count_floor_of(h);
        Summary sum = format_dataset_header(h, floor);
        std::string text = csv_text(sum.lines, s, csv_has_tilt_column(h));
        // Text that ends in a line break is accepted only for a dataset without samples.
        if (!text.empty() && text.back() == '\n' && n > 0) std::abort();
        (void)ec_marker(h, floor);
        (void)tc_marker(h, floor);
        // An empty series has no middle element, so n / 2 would index past its end.
        if (n > 0) {
            (void)get_closest_point_x(s.l_elapsed_r, s.l_elapsed_r[n / 2]);
            (void)get_min_max_w_offset(s.l_fluorescence, s.l_elapsed_r, 0, 15, 0.1);
        }
        // Both separators are refused whatever the platform.
        for (const std::string& name : {format_filename(h, "csv"), format_all_filename(h)})
            if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
                std::abort();
    }
    return 0;
}
