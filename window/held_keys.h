#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QKeyEvent;

namespace fnu {

// Keys typed into the window while a command runs. The command owns the
// field texts until it ends and shows its result, so a key typed meanwhile
// would be lost or overwritten; instead it waits and is typed, in order,
// once the command has ended (after any box it showed), into the control
// that has the keyboard focus then: the one the user had before the click.
// Keys for the command's own boxes (the progress box's Cancel, the question)
// reach them as always.
class HeldKeys : public QObject {
 public:
  explicit HeldKeys(QWidget* window);
  ~HeldKeys() override;

  // From now on, keys for the window's own controls wait.
  void hold();
  // Types every key that waited and stops holding.
  void release();
  bool holding() const { return holding_; }
  // Keys for `box`, a window of ours that stays open beside this one (Find
  // and Replace), wait as well: it is turned off while a command works.
  void alsoFor(QWidget* box) { others_.push_back(box); }

  // Holds the keys for as long as it lives.
  class Hold {
   public:
    explicit Hold(HeldKeys* keys) : keys_(keys) { keys_->hold(); }
    ~Hold() { keys_->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    HeldKeys* keys_;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Key {
    QPointer<QWidget> target;
    std::unique_ptr<QKeyEvent> event;
  };

  bool ours(const QWidget* window) const;

  QWidget* window_;
  std::vector<QPointer<QWidget>> others_;
  std::vector<Key> keys_;
  bool holding_ = false;
};

}  // namespace fnu
