#include "window/piece_feeder.h"

#include <QThread>
#include <utility>

#include "window/editor_field.h"

namespace fnu {

PieceFeeder::PieceFeeder(EditorField* editor) : editor_(editor) {}

PieceFeeder::~PieceFeeder() { wait(); }

void PieceFeeder::feed(std::string_view piece) {
  // Measured here, off the window's thread: the UTF-8 check and the line
  // widths cost about as much as adding the piece.
  const EditorField::PieceFacts facts = editor_->measure(piece);
  if (QThread::currentThread() == editor_->thread()) {
    editor_->appendPiece(piece, facts);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  waitForIdle(lock);
  rethrowFailure(lock);
  // Room for a piece a little larger than this one, once: growing by
  // doubling would fault in fresh memory for nothing.
  if (inHand_.capacity() < piece.size()) inHand_.reserve(piece.size() + piece.size() / 4);
  inHand_.assign(piece);
  busy_ = true;
  lock.unlock();
  QMetaObject::invokeMethod(
      editor_,
      [this, facts] {
        std::exception_ptr failure;
        try {
          editor_->appendPiece(inHand_, facts);
        } catch (...) {
          failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> done(mutex_);
        failure_ = failure;
        busy_ = false;
        idle_.notify_all();
      },
      Qt::QueuedConnection);
}

void PieceFeeder::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitForIdle(lock);
  rethrowFailure(lock);
}

void PieceFeeder::wait() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  waitForIdle(lock);
}

void PieceFeeder::waitForIdle(std::unique_lock<std::mutex>& lock) {
  idle_.wait(lock, [this] { return !busy_; });
}

void PieceFeeder::rethrowFailure(std::unique_lock<std::mutex>& lock) {
  (void)lock;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace fnu
