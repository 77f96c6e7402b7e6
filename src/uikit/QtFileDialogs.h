#pragma once
// The save-file and choose-folder dialogs of the desktop.

#include <QString>

#include "service/FileDialogs.h"

namespace norix {

class TQtFileDialogs : public TFileDialogs {
public:
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& proposedPath,
                                        const std::string& filter) override;

    /// Where a proposed name without a folder is offered: the folder of the last
    /// saved file, else the home folder.
    static QString StartPath(const std::string& proposedPath, const QString& lastFolder);

private:
    QString m_lastFolder;
};

} // namespace norix
