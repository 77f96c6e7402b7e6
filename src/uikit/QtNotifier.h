#pragma once
// The message boxes as Qt dialogs, with their captions, icons and buttons.
// Boxes are created on the GUI thread only: a call from a worker is carried
// over to it and waits there for the box to close.

#include "service/Notifier.h"

class QWidget;

namespace norix {

class TQtNotifier : public TNotifier {
public:
    void notice(const std::string& text) override;
    void message(const std::string& text) override;
    Answer question(const std::string& text) override;
    void error(const std::string& text) override;
    bool openExternal(const std::string& target) override;
    void inform(const std::string& caption, const std::string& text) override;
    Answer ask(const std::string& caption, const std::string& text, bool cancelDefault) override;
};

} // namespace norix
