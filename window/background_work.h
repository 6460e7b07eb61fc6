#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include "window/engine.h"

class QProgressDialog;
class QWidget;

namespace fnu {

// Runs a command's work on a thread of its own while the window's events go
// on, so that the window repaints and answers. Work that takes longer than
// `showAfter` (half a second unless a test says otherwise) gets a progress
// box with Cancel; a Cancel reaches the work through the Progress it is given.
class BackgroundWork : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<void(const Progress& progress)>;

  static constexpr std::chrono::milliseconds kShowAfter{500};

  explicit BackgroundWork(QWidget* window, std::chrono::milliseconds showAfter = kShowAfter);
  ~BackgroundWork() override;

  // Runs `work` to its end and gives back what it threw, nothing when it
  // ended normally. Returns only then; events are handled meanwhile. `doing`
  // says what is done, in the progress box.
  std::exception_ptr run(const QString& doing, const Work& work);
  // For the work: runs `call` on the window's thread and waits for it to
  // end. A call that opens a box of its own asks for the progress box to be
  // out of the way meanwhile.
  enum class Box { kKeep, kHide };
  void onWindowThread(const std::function<void()>& call, Box progressBox = Box::kHide);

  bool busy() const { return busy_; }
  // Asks the work in hand to stop at its next report.
  void cancel() { cancelled_ = true; }

 private:
  bool report(std::uintmax_t done, std::uintmax_t total);
  void runOnThread(const Work& work, std::exception_ptr& failure);
  void showProgress();
  void updateProgress();
  void hideProgress();

  QWidget* window_;
  QTimer showDelay_;
  QTimer refresh_;
  QPointer<QProgressDialog> box_;
  QString doing_;
  bool busy_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uintmax_t> done_{0};
  std::atomic<std::uintmax_t> total_{0};
};

}  // namespace fnu
