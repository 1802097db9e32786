// The main window's upper areas (folders, keywords, filter, overlay) in a
// vertical scroll area: as tall as they are wherever the window has room, and
// scrolled when the window is too short for them and the result table's rows
// (a 1366x768 laptop screen, say). It is never narrower than the areas need,
// so nothing is cut off at the side.
#pragma once

#include <QScrollArea>

namespace lumerith {

class ControlsScrollArea final : public QScrollArea {
public:
    // `content` becomes the scrolled widget. The area is never made shorter
    // than `least_height` (or the content, when that is shorter).
    ControlsScrollArea(QWidget* content, int least_height, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    int bar_width() const;
    int least_height_;
};

}  // namespace lumerith
