#pragma once
// Where the window and its messages go when they are first shown.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The top-left corner for a frame of frameSize (a window with its title bar
// and borders) centred over the rectangle `over`, and kept inside the
// screen's work area: wholly where it fits, and on a work area too small for
// it with its top-left corner, and so the title bar the user moves it by,
// inside.
[[nodiscard]] QPoint centredFramePosition(const QSize& frameSize, const QRect& over,
                                          const QRect& workArea);

// Shows the window, whose native window exists already, centred on its
// screen's work area, frame and all. The frame's size is known at once on
// Windows; on X11 only when a window manager has framed the window, and then
// the window is placed again, once.
void showCentred(QWidget* window);

} // namespace ui
