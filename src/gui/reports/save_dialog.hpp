// The save-file dialog of the exports.
#pragma once

#include <QString>

#include <string_view>

#include "core/model/notes.hpp"
#include "core/reports/file_writer.hpp"

class QWidget;

namespace nivaro::reports {

// Runs the save dialog with `initial_name`, default suffix `extension` and the filters
// "<ext> file (*.<ext>)" and "All Files (*.*)"; prints the answer to the console (an empty
// line when cancelled) and returns it. The dialog opens in export_dialog_folder(). Tests
// replace the dialog with set_save_dialog_answer.
QString get_file_name(QWidget* parent, const QString& initial_name, const QString& extension,
                      Notes& notes);

// Runs a folder dialog titled `title`, opening in export_dialog_folder(); prints the answer to
// the console like get_file_name and returns it (empty when cancelled). Tests answer it with
// set_save_dialog_answer too.
QString get_folder_name(QWidget* parent, const QString& title, Notes& notes);

// The folder the next save dialog opens in: the folder of the last written export (kept in the
// user's settings, so also after a restart) while it exists, else the user's documents folder,
// else the home folder.
QString export_dialog_folder();
// An export was written to `path`: its folder is where the next save dialog opens.
void remember_export_folder(const QString& path);
// The same for an export that wrote into the folder `dir`.
void remember_export_dir(const QString& dir);

// Writes an export to the `path` the save dialog answered (it asked before replacing a file),
// atomically, and tells the outcome in a box whose texts name the `kind` ("csv" or "pdf").
// "Permission refused" is decided from the error of the failed create or rename (EACCES,
// EPERM, EROFS), not from a check made before. A written file's folder is remembered.
// The box texts name the file: the second line is its full path, after a failure followed by
// ": " and the system's reason.
WriteOutcome write_export(QWidget* parent, const QString& path, std::string_view bytes,
                          const QString& kind, Notes& notes);

// For tests: the next get_file_name calls answer `path` without showing a dialog (an empty
// path answers like a cancelled dialog). Pass std::nullopt-like `reset` to show dialogs again.
void set_save_dialog_answer(const QString& path);
void reset_save_dialog_answer();

// `path` made absolute, with the platform's separators: how boxes name a file.
QString full_path(const QString& path);

}  // namespace nivaro::reports
