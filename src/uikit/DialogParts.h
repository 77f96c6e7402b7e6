#pragma once
// Small building blocks the settings windows share, so that they look alike
// and every control gets its accessible name the same way.

#include <QString>
#include <initializer_list>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace norix {

class TFramedDialog;

/// A caption as a screen reader should say it: without "(&X)", "&", colons and blanks.
QString SpokenName(const QString& caption);

/// A push button with its object name and its caption as accessible name.
QPushButton* MakeButton(const QString& caption, const QString& objectName, QWidget* parent);

/// A label for `field`: the field is its buddy and takes the label's spoken name.
QLabel* MakeBuddyLabel(const QString& caption, const QString& objectName, QWidget* field, QWidget* parent);

/// The row of closing buttons, right-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

/// The margins and spacing of every settings window's body.
void SetBodyMargins(QBoxLayout* layout);

/// Fixes a framed window's size to its body's content, at least `minWidth` wide;
/// the title picture, far wider than any of these windows, is cut at the edge.
void FitToBody(TFramedDialog* dialog, int minWidth);

} // namespace norix
