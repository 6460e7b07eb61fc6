#include "window/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace fnu {

TopCentrePlacement::TopCentrePlacement(QWidget* window, int topMargin)
    : QObject(window), window_(window), topMargin_(topMargin) {
  window->installEventFilter(this);
  // Before the native window exists, a position is the frame's top-left and
  // the window manager honours it; once the window exists, Qt hands it over
  // as the client's, and the title bar would lie above the screen.
  place();
}

void TopCentrePlacement::place() {
  const QScreen* shownOn = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!shownOn) return;
  const QRect area = shownOn->geometry();
  const int outerWidth = window_->frameGeometry().width();
  // A window wider than the screen (a large scale on a small screen) keeps
  // its left edge, with the close box, rather than centring off the screen.
  const int left = std::max(0, (area.width() - outerWidth) / 2);
  window_->move(area.x() + left, area.y() + topMargin_);
}

bool TopCentrePlacement::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == window_ &&
      (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)) {
    centreOnceFramed();
  }
  return QObject::eventFilter(watched, event);
}

void TopCentrePlacement::centreOnceFramed() {
  // The frame's width is known only once the window manager has framed the
  // window; the first placement reckoned without it, so centre again.
  if (centred_ || !window_->isVisible() ||
      window_->frameGeometry().size() == window_->geometry().size()) {
    return;
  }
  centred_ = true;
  const QRect frame = window_->frameGeometry();
  const QRect area = window_->screen()->geometry();
  const int left = area.x() + (area.width() - frame.width()) / 2;
  if (left != frame.left()) window_->move(left, frame.top());
}

}  // namespace fnu
