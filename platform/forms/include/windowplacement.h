// Where the program's windows open: wholly on the screen that holds their owner, a window
// that brings no position of its own centred over its owner, and a window that grows kept on
// its screen. PlaceWindow is the rule; KeepWindowsOnScreen applies it to every window the
// program shows from then on.
#pragma once

#include <QList>
#include <QRect>

#include <optional>

class QWidget;

namespace forms {

// The frame (decorations included) a window gets: a window without a position of its own
// (`positioned` false) is centred over its owner's frame when it has an owner; then the
// frame is moved, and where it is larger than the area also made smaller, so that it lies
// wholly inside the available area of the screen that holds the owner's centre (else the
// window's own centre, else the first screen). `screens` are the screens' available areas.
QRect PlaceWindow(const QRect& frame, const std::optional<QRect>& ownerFrame, bool positioned,
                  const QList<QRect>& screens);

// From now on every window of the program (not menus, tool tips or splash screens) is placed
// by the rule as it is shown, and kept on its screen when it grows. Called once, after the
// application object is made.
void KeepWindowsOnScreen();

}  // namespace forms
