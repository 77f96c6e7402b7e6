/*
 * Puts Qt's modal choose-folder and save-file dialogs behind TFileDialogs, parented to the active
 * window. Cancelling returns nullopt. saveFile remembers the folder of each chosen file, so a
 * later proposal that is only a name starts there.
 */
#include "uikit/QtFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace norix {

std::optional<std::string> TQtFileDialogs::chooseFolder(const std::string& title, const std::string& start) {
    const QString dir =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                          QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which becomes nullopt.
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

std::optional<std::string> TQtFileDialogs::saveFile(const std::string& title, const std::string& proposedPath,
                                                    const std::string& filter) {
    const QString file =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                     StartPath(proposedPath, m_lastFolder), QString::fromStdString(filter));
    if (file.isEmpty()) return std::nullopt;
    // Only a completed save updates the remembered folder; chooseFolder never does.
    m_lastFolder = QFileInfo(file).absolutePath();
    return file.toStdString();
}

QString TQtFileDialogs::StartPath(const std::string& proposedPath, const QString& lastFolder) {
    const QString proposed = QString::fromStdString(proposedPath);
    // An absolute proposal is used unchanged. A relative one is joined to the folder: "report.doc"
    // with lastFolder "/data/out" gives "/data/out/report.doc", and with no lastFolder it is
    // joined to the home folder.
    if (QFileInfo(proposed).isAbsolute()) return proposed;
    return QDir(lastFolder.isEmpty() ? QDir::homePath() : lastFolder).filePath(proposed);
}

} // namespace norix
