#include "ui/controls_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace lumerith {

ControlsScrollArea::ControlsScrollArea(QWidget* content, int least_height, QWidget* parent)
    : QScrollArea(parent), least_height_(least_height) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setWidget(content);
    // Up to the content's height, down to the least height; the result table
    // below takes whatever is left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

int ControlsScrollArea::bar_width() const { return verticalScrollBar()->sizeHint().width(); }

QSize ControlsScrollArea::sizeHint() const {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    const int frame = 2 * frameWidth();
    return {content.width() + bar_width() + frame, content.height() + frame};
}

QSize ControlsScrollArea::minimumSizeHint() const {
    const QWidget* content = widget();
    if (!content) return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    // Room for the bar always, so that its coming never squeezes the areas.
    return {content->minimumSizeHint().width() + bar_width() + frame,
            std::min(least_height_, content->sizeHint().height()) + frame};
}

bool ControlsScrollArea::event(QEvent* e) {
    // The areas changed their size (a longer display text, an image): the
    // window's layout must ask again.
    if (e->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::event(e);
}

bool ControlsScrollArea::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(e);
}

}  // namespace lumerith
