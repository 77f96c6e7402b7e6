#pragma once
// The program's framed dialogs, opened and active, for the tests that walk
// every one of them (keyboard, accessibility tree).

#include <QDialog>
#include <QStringList>
#include <memory>

#include "GuiFixture.h"
#include "navigation/SimilarOrgsChoice.h"

namespace norix::test {

/// A window under test with what it needs to live.
struct TOpenedWindow {
    TGuiFixture f;
    std::unique_ptr<TSimilarOrgsChoice> choice;
    std::unique_ptr<QDialog> window;
};

/// The kinds OpenWindow knows, in the order of the main menu and the forms.
QStringList FramedWindowKinds();

/// Opens the dialog `kind` (one of FramedWindowKinds) and waits until it is active;
/// "my account" shows a signed-in user.
std::unique_ptr<TOpenedWindow> OpenWindow(const QString& kind);

} // namespace norix::test
