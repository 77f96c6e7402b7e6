#pragma once
// A notifier that records every box and answers questions as told in advance.

#include <mutex>
#include <string>
#include <vector>

#include "service/Notifier.h"

namespace norix::test {

class TRecordingNotifier : public TNotifier {
public:
    struct Box {
        std::string kind; ///< "notice", "message", "question", "error", "open"
        std::string text;
    };

    void notice(const std::string& text) override { add("notice", text); }
    void message(const std::string& text) override { add("message", text); }
    Answer question(const std::string& text) override {
        add("question", text);
        return m_answer;
    }
    void error(const std::string& text) override { add("error", text); }
    bool openExternal(const std::string& target) override {
        add("open", target);
        return true;
    }

    void answerQuestionsWith(Answer a) { m_answer = a; }
    std::vector<Box> boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

private:
    void add(const char* kind, const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({kind, text});
    }

    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    Answer m_answer = Answer::Ok;
};

} // namespace norix::test
