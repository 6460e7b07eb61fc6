// Times one command in the window, offscreen: "load" clicks Load File into an
// empty editor, then times Ctrl-End and a key press ("load-check" first
// times the problem check that follows a load, run to its end at once);
// "renumber" clicks
// Renumber and stops the clock when the question shows (answered No);
// "renumber-yes" answers Yes and stops the clock once the file is saved;
// "loaded-renumber-yes" does the same after Load File and its problem check
// have put the file in the editor (untimed), as a user would;
// "reset" loads the file, then times Reset emptying the fields. A third
// argument "fanuc-set" chooses Rules -> Fanuc Set first. Settings the user
// keeps are neither read nor written.
// Prints "name seconds" lines.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QtTest>
#include <cstdio>
#include <cstring>
#include <string>

#include "window/editor_field.h"
#include "window/form1.h"
#include "window/problem_marks.h"

namespace {

class QuestionTimer : public QObject {
 public:
  QuestionTimer(const QElapsedTimer& clock, QMessageBox::StandardButton answer)
      : clock_(clock), answer_(answer) {}
  qint64 shownAfter = -1;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      shownAfter = clock_.nsecsElapsed();
      QTimer::singleShot(0, box, [box, this] { box->done(answer_); });
    }
    return false;
  }

 private:
  const QElapsedTimer& clock_;
  QMessageBox::StandardButton answer_;
};

void Print(const char* name, qint64 nanoseconds) {
  std::printf("%s %.4f\n", name, static_cast<double>(nanoseconds) / 1e9);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc == 3 || argc == 4 ? argv[1] : "";
  const bool fanucSet = argc == 4 && std::strcmp(argv[3], "fanuc-set") == 0;
  const bool loadFirst = mode == "loaded-renumber-yes";
  const bool yes = mode == "renumber-yes" || loadFirst;
  if (mode != "load" && mode != "load-check" && mode != "renumber" && !yes && mode != "reset") {
    std::fputs(
        "usage: bench-window load|load-check|renumber|renumber-yes|loaded-renumber-yes|reset FILE "
        "[fanuc-set]\n",
        stderr);
    return 2;
  }
  QStandardPaths::setTestModeEnabled(true);
  const bool load = mode == "load" || mode == "load-check" || mode == "reset";
  QApplication application(argc, argv);
  fnu::Form1 form;
  form.show();
  QApplication::processEvents();
  form.findChild<QPushButton*>("Command4")->click();
  form.findChild<QLineEdit*>("Text2")->setText(QString::fromLocal8Bit(argv[2]));
  auto* editor = form.findChild<fnu::EditorField*>("Text1");
  if (fanucSet) form.findChild<QAction*>("rule-fanuc-set")->trigger();
  if (loadFirst) {
    form.findChild<QPushButton*>("Command2")->click();
    QApplication::processEvents();
    if (auto* problems = editor->findChild<fnu::ProblemMarks*>()) problems->checkNow();
  }

  QElapsedTimer clock;
  QuestionTimer question(clock, yes ? QMessageBox::Yes : QMessageBox::No);
  application.installEventFilter(&question);
  clock.start();
  form.findChild<QPushButton*>(load ? "Command2" : "Command1")->click();
  QApplication::processEvents();
  const qint64 elapsed = clock.nsecsElapsed();
  if (!load) {
    if (question.shownAfter < 0) return 1;
    Print("renumber", question.shownAfter);
    if (yes) Print("renumber-yes", elapsed);
    return 0;
  }
  if (editor->bytes().empty()) return 1;
  Print("load", elapsed);

  if (mode == "reset") {
    clock.restart();
    form.findChild<QPushButton*>("Command4")->click();
    QApplication::processEvents();
    Print("reset", clock.nsecsElapsed());
    return editor->bytes().empty() ? 0 : 1;
  }

  if (mode == "load-check") {
    clock.restart();
    if (auto* problems = editor->findChild<fnu::ProblemMarks*>()) problems->checkNow();
    Print("problem-check", clock.nsecsElapsed());
  }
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
