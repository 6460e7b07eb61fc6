#pragma once

#include <QApplication>

namespace fnu {

// The wait cursor for as long as a command runs.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal cursor back while the user is asked something.
class NormalCursor {
 public:
  NormalCursor() { QApplication::restoreOverrideCursor(); }
  ~NormalCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  NormalCursor(const NormalCursor&) = delete;
  NormalCursor& operator=(const NormalCursor&) = delete;
};

}  // namespace fnu
