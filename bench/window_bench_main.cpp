// Times one command in the window, offscreen: "load" clicks Load File into an
// empty editor, then times Ctrl-End and a key press ("load-check" first
// times the problem check that follows a load, run to its end at once);
// "renumber" clicks
// Renumber and stops the clock when the question shows (answered No);
// "renumber-yes" answers Yes and stops the clock once the file is saved;
// "loaded-renumber-yes" does the same after Load File and its problem check
// have put the file in the editor (untimed), as a user would;
// "reset" loads the file, then times Reset emptying the fields.
// "editing" loads the file, then times the long editor work on it: Find
// Next with no match, Go to Line to the last line, Replace All of "G1" by
// "G01" with its Undo and Redo, and Select All with Delete. A third
// argument "fanuc-set" chooses Rules -> Fanuc Set first. Settings the user
// keeps are neither read nor written.
// Prints "name seconds" lines.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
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
#include "window/search_dialogs.h"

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
  std::fflush(stdout);
}

// The process's peak resident size so far, in MB, from /proc.
double PeakMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  return 0;
}

// Runs `step` and the events it leaves, and prints how long both took and
// the peak resident size after it.
template <typename Step>
void Time(const char* name, Step step) {
  QElapsedTimer clock;
  clock.start();
  step();
  QApplication::processEvents();
  Print(name, clock.nsecsElapsed());
  std::printf("# peak %.1f MB\n", PeakMegabytes());
}

// Answers Go to Line's box with the last line.
class LastLineAnswer : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QInputDialog*>(watched);
    if (box && event->type() == QEvent::Show) {
      QTimer::singleShot(0, box, [box] {
        box->setIntValue(box->intMaximum());
        box->accept();
      });
    }
    return false;
  }
};

int TimeEditing(fnu::Form1& form, fnu::EditorField* editor) {
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
  auto* find = form.findChild<fnu::FindDialog*>(QStringLiteral("FindDialog"));
  auto* findWhat = find->findChild<QLineEdit*>(QStringLiteral("findWhat"));
  find->findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(true);
  findWhat->setText(QStringLiteral("no such text"));
  Time("find-no-match",
       [&] { find->findChild<QPushButton*>(QStringLiteral("findNext"))->click(); });
  LastLineAnswer lastLine;
  QApplication::instance()->installEventFilter(&lastLine);
  Time("go-to-last-line", [&] { QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier); });
  QApplication::instance()->removeEventFilter(&lastLine);
  findWhat->setText(QStringLiteral("G1"));
  find->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("G01"));
  const std::size_t before = editor->bytes().size();
  Time("replace-all",
       [&] { find->findChild<QPushButton*>(QStringLiteral("replaceAll"))->click(); });
  std::printf("# %s, %zu bytes now\n",
              qPrintable(find->findChild<QLabel*>(QStringLiteral("status"))->text()),
              editor->bytes().size());
  const std::size_t after = editor->bytes().size();
  Time("undo-replace-all", [&] { editor->undo(); });
  if (editor->bytes().size() != before) return 1;
  Time("redo-replace-all", [&] { editor->redo(); });
  if (editor->bytes().size() != after) return 1;
  find->close();
  Time("select-all-delete", [&] {
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
  });
  return editor->bytes().empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc == 3 || argc == 4 ? argv[1] : "";
  const bool fanucSet = argc == 4 && std::strcmp(argv[3], "fanuc-set") == 0;
  const bool loadFirst = mode == "loaded-renumber-yes";
  const bool yes = mode == "renumber-yes" || loadFirst;
  if (mode != "load" && mode != "load-check" && mode != "renumber" && !yes && mode != "reset" &&
      mode != "editing") {
    std::fputs(
        "usage: bench-window load|load-check|renumber|renumber-yes|loaded-renumber-yes|reset|"
        "editing FILE [fanuc-set]\n",
        stderr);
    return 2;
  }
  QStandardPaths::setTestModeEnabled(true);
  const bool load = mode == "load" || mode == "load-check" || mode == "reset" || mode == "editing";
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

  if (mode == "editing") return TimeEditing(form, editor);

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
