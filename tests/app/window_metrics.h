// `test_app --window-metrics`: the main window's size facts in the locale the
// process was started in (the window's fonts are chosen at start-up from it,
// so each locale needs a process of its own). The window tests start it under
// the C and the Japanese locale and read what it prints.
#pragma once

#include <string>

namespace lumerith::testing {

// Prints, one fact a line:
//   locale <QLocale::system().name()>
//   font <the window's default font family>
//   minimum <w>x<h>            the main window's minimum size
//   rows <w>x<h> <n>           result rows fully shown at that window size
//   sideways <w>x<h> <pixels>  how far the result table scrolls sideways there
//   unreachable <w>x<h> <name> a control that cannot be brought wholly into
//                              view there (the upper areas scroll)
//   minimum-with-text-and-image <w>x<h>, rows and unreachable lines again
//                              with the widest display text and image
// Returns the process exit status.
int print_window_metrics();

}  // namespace lumerith::testing
