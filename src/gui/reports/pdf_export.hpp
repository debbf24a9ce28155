// The window's PDF exports: the report of one dataset or of all, saved where the user says.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

#include <vector>

#include "core/model/limits.hpp"
#include "core/model/notes.hpp"

class QWidget;

namespace nivaro {
class DatasetStore;
}

namespace nivaro::reports {

// Redraws the window's selected dataset at full range (the window's plot_chart).
using RestoreWindow = std::function<void()>;

// "Export as pdf (single)": the report of dataset `index` (0-based). Returns true when a file
// was written. A cancelled dialog writes nothing, shows no box and leaves the window alone.
// The pages are drawn by offscreen charts of the export's own; once the document is built,
// `restore_window` runs before the file is written, so the window shows the selected dataset
// unzoomed before any box appears, whatever the outcome. Pages are judged against `limits`
// (see fill_pdf).
bool export_pdf(QWidget* parent, const DatasetStore& store, std::size_t index, Notes& notes,
                const RestoreWindow& restore_window = {}, const std::vector<Limit>& limits = {});

// "Export as pdf (all)": one page per dataset, in download order. A progress dialog appears
// when building takes longer than half a second; cancelling it writes nothing. The window is
// restored as for export_pdf.
bool export_pdf_all(QWidget* parent, const DatasetStore& store, Notes& notes,
                    const RestoreWindow& restore_window = {},
                    const std::vector<Limit>& limits = {});

// How long "Export as pdf (all)" works before it shows its progress dialog (tests shorten it).
int progress_dialog_delay_ms();
void set_progress_dialog_delay_ms(int ms);

}  // namespace nivaro::reports
