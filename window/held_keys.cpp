#include "window/held_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace fnu {

namespace {

// A control that takes typed text: Qt's fields and the editor ask for input
// methods, buttons and menus do not.
bool TakesText(const QWidget* widget) {
  return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace

HeldKeys::HeldKeys(QWidget* window) : QObject(window), window_(window) {}

HeldKeys::~HeldKeys() {
  if (holding_) qApp->removeEventFilter(this);
}

void HeldKeys::hold() {
  if (holding_) return;
  holding_ = true;
  qApp->installEventFilter(this);
}

void HeldKeys::release() {
  if (!holding_) return;
  holding_ = false;
  qApp->removeEventFilter(this);
  // Taken first: a key typed now may start another command that holds keys.
  std::vector<Key> keys = std::move(keys_);
  keys_.clear();
  // Into the field that has the focus now, where the caret shows; else the
  // one they were typed into. A button takes no typed text: Enter or Space
  // on it would run a command the user never saw the window ready for.
  QWidget* focus = QApplication::focusWidget();
  if (!TakesText(focus) || !ours(focus->window())) focus = nullptr;
  for (Key& key : keys) {
    QWidget* target = focus ? focus : key.target.data();
    if (TakesText(target) && target->isEnabled()) {
      QApplication::sendEvent(target, key.event.get());
    }
  }
}

bool HeldKeys::ours(const QWidget* window) const {
  return window == window_ || std::find(others_.begin(), others_.end(), window) != others_.end();
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only keys for the window itself: its boxes are windows of their own.
  if (!widget || !ours(widget->window())) return false;
  if (type == QEvent::KeyPress) {
    keys_.push_back({widget, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event)->clone())});
  }
  return true;
}

}  // namespace fnu
