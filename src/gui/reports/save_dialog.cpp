/*
 * Asks where an export should go, writes it there and tells the user the result. The path a dialog
 * returns is handed to write_export, which on success stores the file's folder in the settings;
 * export_dialog_folder reads that entry back to open the next dialog there. A scripted answer,
 * shared by the file and the folder dialog, takes the place of both while it is set. Each dialog's
 * answer also goes to the notes.
 */
#include "gui/reports/save_dialog.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "gui/view/message_boxes.hpp"
#include "gui/view/program_settings.hpp"

#include <optional>

namespace nivaro::reports {

namespace {

// The optional keeps "no answer set" apart from an empty answer, which stands for a cancelled
// dialog. An answer is not used up by a call: it holds until it is reset.
std::optional<QString>& scripted_answer() {
    static std::optional<QString> answer;
    return answer;
}

const QString kLastFolderKey = QStringLiteral("export/last_folder");

}  // namespace

void remember_export_folder(const QString& path) {
    QSettings settings = view::program_settings();
    // absolutePath drops the last part of the path: "/data/out/a.csv" stores "/data/out".
    settings.setValue(kLastFolderKey, QFileInfo(path).absolutePath());
}

void remember_export_dir(const QString& dir) {
    QSettings settings = view::program_settings();
    // Here the path is itself the folder, so absoluteFilePath keeps its last part; absolutePath
    // would turn "/data/out" into "/data".
    settings.setValue(kLastFolderKey, QFileInfo(dir).absoluteFilePath());
}

void set_save_dialog_answer(const QString& path) {
    scripted_answer() = path;
}
void reset_save_dialog_answer() {
    scripted_answer().reset();
}

QString export_dialog_folder() {
    const QString last = view::program_settings().value(kLastFolderKey).toString();
    // The stored folder may have been removed since the last export, so it is tested on each call
    // before it is used.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString get_file_name(QWidget* parent, const QString& initial_name, const QString& extension,
                      Notes& notes) {
    QString path;
    if (scripted_answer()) {
        path = *scripted_answer();
    } else {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The suffix is added to a typed name that has none: with extension "csv", "run" becomes
        // "run.csv". The extension is passed without its dot, as the filter text below adds one.
        dialog.setDefaultSuffix(extension);
        dialog.setNameFilters(
            {extension + " file (*." + extension + ")", QStringLiteral("All Files (*.*)")});
        dialog.setDirectory(export_dialog_folder());
        dialog.selectFile(initial_name);
        // On cancel the path stays empty, which is what callers get back.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    notes.note(path.toStdString());
    return path;
}

QString full_path(const QString& path) {
    // A relative path is resolved against the current working directory; the file need not exist.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

namespace {

// Builds the box text: the sentence, then the full path on its own line. On failure the reason
// follows the path, as in "/data/a.csv: disk full"; an empty reason is replaced by "permission
// refused".
QString outcome_text(const QString& first_sentence, const QString& path,
                     const WriteResult& result) {
    if (result.written()) return first_sentence + "\n" + full_path(path);
    const QString reason = result.reason.empty() ? QStringLiteral("permission refused")
                                                 : QString::fromStdString(result.reason);
    return first_sentence + "\n" + full_path(path) + ": " + reason;
}

}  // namespace

QString get_folder_name(QWidget* parent, const QString& title, Notes& notes) {
    const QString path = scripted_answer() ? *scripted_answer()
                                           : QFileDialog::getExistingDirectory(
                                                 parent, title, export_dialog_folder());
    notes.note(path.toStdString());
    return path;
}

WriteOutcome write_export(QWidget* parent, const QString& path, std::string_view bytes,
                          const QString& kind, Notes& notes) {
    // encodeName turns the path into the bytes the file system expects.
    const WriteResult result =
        write_file_atomically(QFile::encodeName(path).toStdString(), bytes, /*replace=*/true);
    const QString error_title = "Error export " + kind;
    // The first line is the box's own sentence; the second names the file (and the reason).
    switch (result.outcome) {
        case WriteOutcome::Written:
            // Only a written file changes the remembered folder; after a failure the next dialog
            // opens where it would have before.
            remember_export_folder(path);
            view::show_info(parent, "Export " + kind + " success",
                            outcome_text("Exporting " + kind + " successful!", path, result));
            return result.outcome;
        case WriteOutcome::PermissionRefused:
            view::show_error(parent, error_title,
                             outcome_text("Error exporting " + kind +
                                              ". Make sure any instance of that file is closed",
                                          path, result));
            notes.note("Permission Error caught");
            return result.outcome;
        // Both outcomes leave the switch for the general error below, which gives the reason in
        // the note and in the box.
        case WriteOutcome::Exists:
        case WriteOutcome::Failed:
            break;
    }
    notes.note("Error writing " + kind.toStdString() + ": " + result.reason);
    view::show_error(
        parent, error_title,
        outcome_text("Error exporting " + kind + ": " + QString::fromStdString(result.reason), path,
                     result));
    return result.outcome;
}

}  // namespace nivaro::reports
