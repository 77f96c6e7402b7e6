/*
 * Opens the standard Qt folder and save dialogs over the active window and maps a cancelled dialog
 * to an empty optional. Strings pass between std::string and QString as UTF-8.
 */
#include "app/ui/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace norix {

std::optional<std::string> TQtFileDialogs::chooseFolder(const std::string& title, const std::string& start) {
    const QString dir =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                          QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which becomes nullopt so callers can tell it
    // from a chosen path.
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

std::optional<std::string> TQtFileDialogs::saveFile(const std::string& title, const std::string& proposedPath,
                                                    const std::string& filter) {
    const QString file =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                     QString::fromStdString(proposedPath), QString::fromStdString(filter));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

} // namespace norix
