// Where a top-level window lies when it is neither maximised nor minimised:
// wholly inside the available area of its screen (the taskbar left free),
// its frame included, whatever size and place the platform restores it to.
#pragma once

#include <QRect>

class QWidget;

namespace lumerith {

// `frame` moved, and shrunk only where it is larger, so that it lies inside
// `available`.
QRect frame_inside(const QRect& frame, const QRect& available);

// Brings `window` (frame included) inside its screen's available area now,
// when it is in its normal state and lies partly outside.
void fit_normal_window(QWidget* window);

// Fits `window` each time it comes back to its normal state from maximised,
// minimised or full screen. A window that the user moves partly off the
// screen afterwards is left where it is put.
void keep_normal_window_on_screen(QWidget* window);

}  // namespace lumerith
