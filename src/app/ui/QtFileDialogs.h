#pragma once
// The save-file and choose-folder dialogs of the desktop.

#include "service/FileDialogs.h"

namespace norix {

class TQtFileDialogs : public TFileDialogs {
public:
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& proposedPath,
                                        const std::string& filter) override;
};

} // namespace norix
