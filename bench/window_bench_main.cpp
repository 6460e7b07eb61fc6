// Times one command in the window, offscreen: "load" clicks Load File into an
// empty editor, then times Ctrl-End and a key press; "renumber" clicks
// Renumber and stops the clock when the question shows (answered No).
// Prints "name seconds" lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>
#include <cstdio>
#include <cstring>

#include "window/editor_field.h"
#include "window/form1.h"
#include "window/startup.h"

namespace {

class QuestionTimer : public QObject {
 public:
  explicit QuestionTimer(const QElapsedTimer& clock) : clock_(clock) {}
  qint64 shownAfter = -1;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      shownAfter = clock_.nsecsElapsed();
      QTimer::singleShot(0, box, [box] { box->done(QMessageBox::No); });
    }
    return false;
  }

 private:
  const QElapsedTimer& clock_;
};

void Print(const char* name, qint64 nanoseconds) {
  std::printf("%s %.4f\n", name, static_cast<double>(nanoseconds) / 1e9);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "renumber") != 0)) {
    std::fputs("usage: bench-window load|renumber FILE\n", stderr);
    return 2;
  }
  fnu::UseHugePagesForLargeBlocks(argv);  // as the program does
  const bool load = std::strcmp(argv[1], "load") == 0;
  QApplication application(argc, argv);
  fnu::Form1 form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Command4")->click();
  form.findChild<QLineEdit*>("Text2")->setText(QString::fromLocal8Bit(argv[2]));
  auto* editor = form.findChild<fnu::EditorField*>("Text1");

  QElapsedTimer clock;
  QuestionTimer question(clock);
  application.installEventFilter(&question);
  clock.start();
  form.findChild<QPushButton*>(load ? "Command2" : "Command1")->click();
  QApplication::processEvents();
  const qint64 elapsed = clock.nsecsElapsed();
  if (!load) {
    if (question.shownAfter < 0) return 1;
    Print("renumber", question.shownAfter);
    return 0;
  }
  if (editor->bytes().empty()) return 1;
  Print("load", elapsed);

  editor->setFocus();
  clock.restart();
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  Print("ctrl-end", clock.nsecsElapsed());
  clock.restart();
  QTest::keyClick(editor, Qt::Key_X);
  QApplication::processEvents();
  Print("key", clock.nsecsElapsed());
  return 0;
}
