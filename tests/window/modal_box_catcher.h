#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

namespace fnu::test {

// Watches for message boxes as they are shown, remembers what each one said
// and answers it once its event loop runs, so production code stays as it is
// and a test can also assert that no box appeared.
class ModalBoxCatcher : public QObject {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
  };
  using Response = std::function<void(QMessageBox*)>;

  explicit ModalBoxCatcher(Response response) : response_(std::move(response)) {
    qApp->installEventFilter(this);
  }
  ~ModalBoxCatcher() override { qApp->removeEventFilter(this); }

  const std::vector<Seen>& seen() const { return seen_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      QPushButton* defaultButton = box->defaultButton();
      seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       defaultButton ? box->standardButton(defaultButton) : QMessageBox::NoButton});
      QTimer::singleShot(0, box, [this, box] { response_(box); });
    }
    return false;
  }

 private:
  Response response_;
  std::vector<Seen> seen_;
};

}  // namespace fnu::test
