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
        std::string kind; ///< "notice", "message", "question", "error", "open", "inform", "ask"
        std::string text;
        std::string caption; ///< only for "inform" and "ask"
        bool cancelDefault = false;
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
        return opens;
    }

    void inform(const std::string& caption, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({"inform", text, caption});
    }
    Answer ask(const std::string& caption, const std::string& text, bool cancelDefault) override {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({"ask", text, caption, cancelDefault});
        return m_answer;
    }

    void answerQuestionsWith(Answer a) { m_answer = a; }
    /// What openExternal answers: false plays a desktop with no program for the file.
    bool opens = true;
    void clear() {
        std::lock_guard lock(m_mutex);
        m_boxes.clear();
    }
    /// Texts of the boxes of one kind, in order.
    std::vector<std::string> texts(const std::string& kind) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const Box& b : m_boxes)
            if (b.kind == kind) out.push_back(b.text);
        return out;
    }
    std::vector<Box> boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

private:
    void add(const char* kind, const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({kind, text, ""});
    }

    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    Answer m_answer = Answer::Ok;
};

} // namespace norix::test
