#pragma once
// The four kinds of message box and the desktop's "open with default handler".
// The windows implement it with Qt message boxes, norix-cli on the terminal and
// tests with a recorder that is answered in advance.

#include <string>

namespace norix {

class TNotifier {
public:
    enum class Answer { Ok, Cancel };

    virtual ~TNotifier() = default;
    /// Caption "Norix", information icon, OK.
    virtual void notice(const std::string& text) = 0;
    /// Caption "消息框", information icon, OK.
    virtual void message(const std::string& text) = 0;
    /// Caption "请选择", question icon, OK and Cancel; closing the box answers Cancel.
    virtual Answer question(const std::string& text) = 0;
    /// Caption "错误提示", warning icon, OK.
    virtual void error(const std::string& text) = 0;
    /// Opens a file or web address with the desktop's default handler; false when that failed.
    virtual bool openExternal(const std::string& target) = 0;

    /// Opens a file the program wrote; when nothing opens it (no program for its type),
    /// says so with the file's path, so that finished work is never lost from sight.
    void openWritten(const std::string& path) {
        if (!openExternal(path)) message("文件已保存，但系统中没有可以打开它的程序：\n" + path);
    }

    /// A box with a caption of its own (start-up's "系统提示"), information icon, OK.
    /// Falls back to a notice where captions cannot be shown.
    virtual void inform(const std::string& caption, const std::string& text) {
        (void)caption;
        notice(text);
    }
    /// A question with a caption of its own (the loader's "询问"), OK and Cancel;
    /// `cancelDefault` makes Cancel the button that Enter presses.
    virtual Answer ask(const std::string& caption, const std::string& text, bool cancelDefault) {
        (void)caption;
        (void)cancelDefault;
        return question(text);
    }
};

} // namespace norix
