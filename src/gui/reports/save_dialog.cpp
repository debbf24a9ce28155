#include "gui/reports/save_dialog.hpp"

#include <QFileDialog>

#include <optional>

namespace nivaro::reports {

namespace {
std::optional<QString>& scripted_answer() {
    static std::optional<QString> answer;
    return answer;
}
}  // namespace

void set_save_dialog_answer(const QString& path) {
    scripted_answer() = path;
}
void reset_save_dialog_answer() {
    scripted_answer().reset();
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
        dialog.setDefaultSuffix(extension);
        dialog.setNameFilters(
            {extension + " file (*." + extension + ")", QStringLiteral("All Files (*.*)")});
        dialog.selectFile(initial_name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    notes.note(path.toStdString());
    return path;
}

}  // namespace nivaro::reports
