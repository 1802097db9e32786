// The main window's four colours and the plain default theme they go with.
#pragma once

class QWidget;

namespace lumerith {

inline constexpr const char* BG_MAIN = "#e8f5e9";    // window, plain frames, settings windows
inline constexpr const char* BG_FRAME = "#f1f8e9";   // labelled frames, their captions, labels
inline constexpr const char* BG_ACCENT = "#a5d6a7";  // the result table's heading row
inline constexpr const char* FG_TEXT = "#2e4a34";    // captions, labels, buttons, table rows and headings

// Selects the toolkit's plain theme ("Fusion"); a failure is ignored.
void select_default_theme() noexcept;

// Marks a widget as a plain (unlabelled) frame, which takes BG_MAIN.
void mark_plain_frame(QWidget* frame);

// Gives every widget below (and including) `top` the colours of its kind.
// Kinds not named by the colour table keep the theme's palette, so that a
// colour set on their frame does not leak into them.
void apply_colours(QWidget* top);

}  // namespace lumerith
