#pragma once
// The save-file and choose-folder dialogs of the desktop. The windows implement
// them with Qt's dialogs; tests answer them in advance.

#include <optional>
#include <string>

namespace norix {

class TFileDialogs {
public:
    virtual ~TFileDialogs() = default;
    /// A folder chosen under `title`, starting at `start` when it exists; nothing when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) = 0;
    /// A file name to save under; `filter` as "Word 文档 (*.doc)"; nothing when cancelled.
    virtual std::optional<std::string> saveFile(const std::string& title, const std::string& proposedPath,
                                                const std::string& filter) = 0;
};

} // namespace norix
