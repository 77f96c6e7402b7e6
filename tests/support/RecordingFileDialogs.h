#pragma once
// File dialogs answered in advance; every question they were asked is kept.

#include <deque>
#include <string>
#include <vector>

#include "service/FileDialogs.h"

namespace norix::test {

class TRecordingFileDialogs : public TFileDialogs {
public:
    struct Asked {
        std::string kind; ///< "folder" or "save"
        std::string title;
        std::string start;
    };

    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override {
        m_asked.push_back({"folder", title, start});
        return next();
    }
    std::optional<std::string> saveFile(const std::string& title, const std::string& proposedPath,
                                        const std::string&) override {
        m_asked.push_back({"save", title, proposedPath});
        return next();
    }

    /// The next dialog's answer; nothing means cancelled. Unanswered dialogs are cancelled.
    void answer(std::optional<std::string> a) { m_answers.push_back(std::move(a)); }
    const std::vector<Asked>& asked() const { return m_asked; }

private:
    std::optional<std::string> next() {
        if (m_answers.empty()) return std::nullopt;
        auto a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    std::deque<std::optional<std::string>> m_answers;
    std::vector<Asked> m_asked;
};

} // namespace norix::test
