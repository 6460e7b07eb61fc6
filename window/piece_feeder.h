#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

namespace fnu {

class EditorField;

// Hands a text to the editor piece by piece from the work's thread without
// waiting for each piece to go in: the work reads and measures the next
// piece while the window's thread adds the one before, so that a huge
// program loads in about the time the editor alone takes. One piece is in
// hand at a time, so memory does not grow with the text.
class PieceFeeder {
 public:
  explicit PieceFeeder(EditorField* editor);
  // Waits for the piece in hand: it refers to this object.
  ~PieceFeeder();
  PieceFeeder(const PieceFeeder&) = delete;
  PieceFeeder& operator=(const PieceFeeder&) = delete;

  // On the work's thread (on the window's own, the piece goes in at once).
  // Rethrows what the editor threw for an earlier piece.
  void feed(std::string_view piece);
  // Returns once every piece is in; rethrows what the editor threw.
  void finish();
  // The same without rethrowing, for a load taken back after a failure.
  void wait() noexcept;

 private:
  void waitForIdle(std::unique_lock<std::mutex>& lock);
  void rethrowFailure(std::unique_lock<std::mutex>& lock);

  EditorField* editor_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool busy_ = false;
  std::exception_ptr failure_;
  std::string inHand_;
};

}  // namespace fnu
