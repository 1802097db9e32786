#include "ui/window_placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace lumerith {

namespace {

constexpr Qt::WindowStates NOT_NORMAL = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
// How long after a restore the window system may still be delivering the
// restored size and place (a window manager sends them after the state).
constexpr int SETTLE_MS = 500;
// How long after its first show the window may still be taking its first state.
constexpr int STARTING_MS = 500;

class NormalPlacementKeeper final : public QObject {
public:
    explicit NormalPlacementKeeper(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != window_) return false;
        switch (e->type()) {
            case QEvent::Show:
                if (!first_shown_.isValid()) first_shown_.start();
                shown_state_ = window_->windowState();
                break;
            case QEvent::WindowStateChange: {
                // Only a window that was on the screen maximised is restored. Just
                // after the first show, the platform may still be passing through
                // the state asked for before the window existed (maximised, then
                // the normal state given since): the owner's size stands then.
                const bool restored = window_->isVisible() && (shown_state_ & NOT_NORMAL) &&
                                      !(window_->windowState() & NOT_NORMAL) && first_shown_.elapsed() >= STARTING_MS;
                if (window_->isVisible()) shown_state_ = window_->windowState();
                if (restored) settle();
                break;
            }
            case QEvent::Move:
            case QEvent::Resize:
                if (since_.isValid() && since_.elapsed() < SETTLE_MS) later();
                break;
            default: break;
        }
        return false;
    }

private:
    void settle() {
        since_.start();
        later();
        // Once more when the restored size and place have surely arrived.
        QTimer::singleShot(SETTLE_MS, this, [this] { fit_normal_window(window_); });
    }
    void later() {
        QTimer::singleShot(0, this, [this] { fit_normal_window(window_); });
    }

    QWidget* window_;
    Qt::WindowStates shown_state_ = Qt::WindowNoState;  // as last seen on the screen
    QElapsedTimer first_shown_;
    QElapsedTimer since_;  // the last restore
};

}  // namespace

QRect frame_inside(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

void fit_normal_window(QWidget* window) {
    if (!window || !window->isVisible() || (window->windowState() & NOT_NORMAL)) return;
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QRect fitted = frame_inside(frame, screen->availableGeometry());
    if (fitted == frame) return;
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    window->setGeometry(fitted.marginsRemoved(margins));
}

void keep_normal_window_on_screen(QWidget* window) { window->installEventFilter(new NormalPlacementKeeper(window)); }

}  // namespace lumerith
