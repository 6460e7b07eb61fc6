// Replace All on the editor a piece of matches at a time: what it finds,
// that Cancel and Undo leave the text exactly as it was, that Redo makes it
// again, and that keys typed meanwhile are typed afterwards.
#include "window/long_replace.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <QtTest/QtTest>
#include <clocale>
#include <memory>

#include "window/background_work.h"
#include "window/editor_field.h"
#include "window/held_keys.h"
#include "window/match_list.h"

Q_DECLARE_METATYPE(std::vector<std::uint64_t>)

namespace {

// A window with the editor, run as the program's window runs editor work.
// `stopAtReport`, when set, answers Cancel at that report of progress.
struct Window {
  explicit Window(std::size_t piece) {
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    editor = new fnu::EditorField(&window);
    layout->addWidget(editor);
    work = new fnu::BackgroundWork(&window);
    held = new fnu::HeldKeys(&window);
    replace = std::make_unique<fnu::LongReplace>(
        editor, work, held,
        [this](const QString&, const QString& working, const fnu::BackgroundWork::Work& step) {
          const fnu::HeldKeys::Hold hold(held);
          editor->setReadOnly(true);
          int reports = 0;
          failure = work->run(working, [&](const fnu::Progress& progress) {
            step([&](std::uintmax_t done, std::uintmax_t total) {
              if (++reports == stopAtReport) return false;
              if (duringWork) duringWork(reports);
              return progress(done, total);
            });
          });
          editor->setReadOnly(false);
          return !failure;
        },
        piece);
    window.show();
  }
  QByteArray text() const { return QByteArray(editor->bytes().data(), editor->bytes().size()); }
  long caret() const { return editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS); }
  void undo() {
    editor->undo();
    QApplication::processEvents();  // the text follows the history at once
  }
  void redo() {
    editor->redo();
    QApplication::processEvents();
  }

  QWidget window;
  fnu::EditorField* editor;
  fnu::BackgroundWork* work;
  fnu::HeldKeys* held;
  std::unique_ptr<fnu::LongReplace> replace;
  int stopAtReport = 0;
  std::function<void(int report)> duringWork;
  std::exception_ptr failure;
};

// Six matches, one of them lower case.
const std::string kText = "G1 X1\r\nG1 X2\r\ng1 X3\r\nG0 Z5\r\nG1G1\r\nM30 G1";

}  // namespace

class LongReplaceTest : public QObject {
  Q_OBJECT

 private slots:
  void findsEachMatchOnceLeftToRight_data();
  void findsEachMatchOnceLeftToRight();
  void replacesInPiecesAsOneUndoStep_data();
  void replacesInPiecesAsOneUndoStep();
  void cancelLeavesTheTextAsItWas_data();
  void cancelLeavesTheTextAsItWas();
  void keysTypedMeanwhileFollowTheReplacement();
};

void LongReplaceTest::findsEachMatchOnceLeftToRight_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("what");
  QTest::addColumn<bool>("matchCase");
  QTest::addColumn<std::vector<std::uint64_t>>("at");
  QTest::addColumn<QByteArray>("matched");
  QTest::newRow("none") << QByteArray("G0 X1") << QByteArray("G1") << true
                        << std::vector<std::uint64_t>{} << QByteArray();
  QTest::newRow("never overlapping") << QByteArray("aaaaa") << QByteArray("aa") << true
                                     << std::vector<std::uint64_t>{0, 2} << QByteArray();
  QTest::newRow("case told apart") << QByteArray("G1 g1 G1") << QByteArray("G1") << true
                                   << std::vector<std::uint64_t>{0, 6} << QByteArray();
  QTest::newRow("either case, kept as found")
      << QByteArray("x g1 G1 xG1") << QByteArray("G1") << false
      << std::vector<std::uint64_t>{2, 5, 9} << QByteArray("g1G1G1");
  QTest::newRow("at both ends, a byte long")
      << QByteArray("%\r\nM30\r\n%") << QByteArray("%") << true << std::vector<std::uint64_t>{0, 8}
      << QByteArray();
  QTest::newRow("Latin-1 bytes are no letters")
      << QByteArray("\xC9\xE9\xC9") << QByteArray("\xE9") << false << std::vector<std::uint64_t>{1}
      << QByteArray("\xE9");
}

void LongReplaceTest::findsEachMatchOnceLeftToRight() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, what);
  QFETCH(bool, matchCase);
  QFETCH(std::vector<std::uint64_t>, at);
  QFETCH(QByteArray, matched);
  const fnu::MatchList matches =
      fnu::FindMatches(text.toStdString(), what.toStdString(), "R", matchCase);
  QCOMPARE(matches.at, at);
  QCOMPARE(QByteArray::fromStdString(matches.matched), matched);
}

void LongReplaceTest::replacesInPiecesAsOneUndoStep_data() {
  QTest::addColumn<int>("piece");
  QTest::addColumn<QByteArray>("with");
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<long>("caret");
  QTest::newRow("longer, one at a time")
      << 1 << QByteArray("G01")
      << QByteArray("G01 X1\r\nG01 X2\r\nG01 X3\r\nG0 Z5\r\nG01G01\r\nM30 G01") << 14L;
  QTest::newRow("longer, three at a time")
      << 3 << QByteArray("G01")
      << QByteArray("G01 X1\r\nG01 X2\r\nG01 X3\r\nG0 Z5\r\nG01G01\r\nM30 G01") << 14L;
  QTest::newRow("shorter, all at once")
      << 100 << QByteArray("") << QByteArray(" X1\r\n X2\r\n X3\r\nG0 Z5\r\n\r\nM30 ") << 8L;
  QTest::newRow("holding the match, two at a time")
      << 2 << QByteArray("G1G1")
      << QByteArray("G1G1 X1\r\nG1G1 X2\r\nG1G1 X3\r\nG0 Z5\r\nG1G1G1G1\r\nM30 G1G1") << 16L;
}

void LongReplaceTest::replacesInPiecesAsOneUndoStep() {
  QFETCH(int, piece);
  QFETCH(QByteArray, with);
  QFETCH(QByteArray, expected);
  QFETCH(long, caret);
  Window window(static_cast<std::size_t>(piece));
  window.editor->setBytes("G1 X1");
  // An edit of the user's own before: Undo goes back over the Replace All
  // to it, one step each.
  window.editor->SendScintilla(QsciScintilla::SCI_SETSEL, 5UL, 5L);
  window.editor->SendScintilla(QsciScintilla::SCI_ADDTEXT, kText.size() - 5,
                               kText.substr(5).c_str());
  window.editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, 12UL);  // after "X2"
  QCOMPARE(window.text(), QByteArray::fromStdString(kText));

  const std::optional<std::size_t> count =
      window.replace->replaceAll("G1", with.toStdString(), false);
  QCOMPARE(count, std::optional<std::size_t>(6));
  QCOMPARE(window.text(), expected);
  QCOMPARE(window.caret(), caret);

  window.undo();
  QCOMPARE(window.text(), QByteArray::fromStdString(kText));
  QCOMPARE(window.caret(), 12L);
  window.undo();
  QCOMPARE(window.text(), QByteArray("G1 X1"));
  window.redo();
  window.redo();
  QCOMPARE(window.text(), expected);
  window.undo();
  QCOMPARE(window.text(), QByteArray::fromStdString(kText));
}

void LongReplaceTest::cancelLeavesTheTextAsItWas_data() {
  QTest::addColumn<QString>("stopped");
  QTest::addColumn<int>("stopAtReport");
  // One report when the matches are found, then one after each piece of
  // two of the five matches.
  QTest::newRow("Replace All, while finding") << "replace" << 1;
  QTest::newRow("Replace All, after two pieces") << "replace" << 3;
  QTest::newRow("Replace All, after the last piece") << "replace" << 4;
  QTest::newRow("its Undo, after two pieces") << "undo" << 2;
  QTest::newRow("its Redo, after one piece") << "redo" << 1;
}

void LongReplaceTest::cancelLeavesTheTextAsItWas() {
  QFETCH(QString, stopped);
  QFETCH(int, stopAtReport);
  const QByteArray replaced("G01 X1\r\nG01 X2\r\ng1 X3\r\nG0 Z5\r\nG01G01\r\nM30 G01");
  Window window(2);
  window.editor->setBytes(kText);
  if (stopped == "replace") window.stopAtReport = stopAtReport;
  QCOMPARE(window.replace->replaceAll("G1", "G01", true).has_value(), stopped != "replace");
  if (stopped == "replace") {
    QCOMPARE(window.text(), QByteArray::fromStdString(kText));
    window.undo();  // nothing of it to undo: the text was set, not typed
    QCOMPARE(window.text(), QByteArray::fromStdString(kText));
    return;
  }
  QCOMPARE(window.text(), replaced);
  if (stopped == "undo") window.stopAtReport = stopAtReport;
  window.undo();
  if (stopped == "undo") {
    QCOMPARE(window.text(), replaced);
    window.stopAtReport = 0;
    window.undo();  // the step is still there to undo
    QCOMPARE(window.text(), QByteArray::fromStdString(kText));
    return;
  }
  QCOMPARE(window.text(), QByteArray::fromStdString(kText));
  window.stopAtReport = stopAtReport;
  window.redo();
  QCOMPARE(window.text(), QByteArray::fromStdString(kText));
  window.stopAtReport = 0;
  window.redo();
  QCOMPARE(window.text(), replaced);
}

void LongReplaceTest::keysTypedMeanwhileFollowTheReplacement() {
  Window window(2);
  window.editor->setBytes(kText);
  window.editor->setFocus();
  window.editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, 12UL);  // after "X2"
  // Typed while the second piece is made, on the window's thread as the
  // user's keys come.
  window.duringWork = [&](int report) {
    if (report != 2) return;
    window.work->onWindowThread([&] { QTest::keyClicks(window.editor, "Y7"); },
                                fnu::BackgroundWork::Box::kKeep);
  };
  QCOMPARE(window.replace->replaceAll("G1", "G01", true), std::optional<std::size_t>(5));
  QCOMPARE(window.text(), QByteArray("G01 X1\r\nG01 X2Y7\r\ng1 X3\r\nG0 Z5\r\nG01G01\r\nM30 G01"));
}

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  QApplication application(argc, argv);
  LongReplaceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "long_replace_test.moc"
