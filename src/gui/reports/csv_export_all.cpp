/*
 * Writes the store's datasets into one folder through the export code of the command line. That
 * code reports through two text streams, so its error text is used twice: each line goes to the
 * notes, and a filtered form goes into the error box. The returned counts let the caller compare
 * what was planned with what was written.
 */
#include "gui/reports/csv_export_all.hpp"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <locale>
#include <sstream>

#include "core/cli/convert.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::reports {

namespace {

// The batch export's error lines, without its per-dataset notes (which go to the console
// only), worded for the window: it has no --force.
QString problems_of(const std::string& err) {
    QStringList kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // Drops lines that begin with these words; the same words further inside a line do not
        // matter.
        if (line.rfind("dataset ", 0) == 0 || line.rfind("removed ", 0) == 0) continue;
        kept << q(line).replace(QStringLiteral("(use --force to replace them)"),
                                QStringLiteral("(nothing was written; no file is replaced)"));
    }
    return kept.join(QLatin1Char('\n'));
}

}  // namespace

AllCsvResult export_all_csv(QWidget* parent, const DatasetStore& store, Notes& notes) {
    AllCsvResult result;
    notes.note("Export all datasets as csv");
    const std::vector<Dataset> datasets = store.datasets();
    // An empty store returns as cancelled, before any dialog or box is shown.
    if (datasets.empty()) return {true, 0, 0, {}};
    const QString folder =
        get_folder_name(parent, QStringLiteral("Export all datasets as CSV"), notes);
    if (folder.isEmpty()) return {true, 0, 0, {}};
    result.folder = full_path(folder);
    result.planned = int(datasets.size());

    cli::ExportOptions options;
    // The options hold the folder as bytes, so it is encoded the way Qt encodes file names for the
    // system.
    options.out_dir = QFile::encodeName(folder).toStdString();
    options.csv = true;
    std::ostringstream out, err;
    // The commands' counts and texts read the same whatever locale the program runs under.
    out.imbue(std::locale::classic());
    err.imbue(std::locale::classic());
    const cli::ExportResult written = cli::export_files(datasets, options, {}, out, err);
    result.written = int(written.written.size());
    std::istringstream err_lines(err.str());
    for (std::string line; std::getline(err_lines, line);) notes.note(line);

    const QString where =
        counted(std::size_t(result.written), "file") + " written to " + result.folder;
    if (written.exit_code == 0) {
        remember_export_dir(folder);
        view::show_info(parent, QStringLiteral("Export csv success"), where);
    } else {
        // After a failure the folder is remembered only if at least one file reached it.
        if (result.written > 0) remember_export_dir(folder);
        // The folder and the problem text go in through one arg call, which fills both places in a
        // single pass. With separate calls, a "%4" inside the folder's name would be taken for a
        // placeholder.
        view::show_error(parent, QStringLiteral("Error export csv"),
                         QStringLiteral("%1 of %2 files written to %3\n%4")
                             .arg(result.written)
                             .arg(result.planned)
                             .arg(result.folder, problems_of(err.str())));
    }
    return result;
}

}  // namespace nivaro::reports
