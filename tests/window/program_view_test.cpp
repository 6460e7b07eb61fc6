// The editor's help with NC programs: colours, problem marks, jumps to follow
// and a renumber's changes in the preview.
#include "window/program_view.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <clocale>
#include <string>
#include <thread>

#include "modal_box_catcher.h"
#include "numbering/nc_text_reading.h"
#include "private_settings.h"
#include "window/change_marks.h"
#include "window/editor_field.h"
#include "window/form1.h"
#include "window/instructions.h"
#include "window/jump_navigator.h"
#include "window/nc_lexer.h"
#include "window/problem_marks.h"

using fnu::EditorField;
using fnu::ProgramView;
using fnu::test::ModalBoxCatcher;

namespace {

// One letter per style, in the order of NcWordKind.
constexpr char kStyleLetters[] = ".npgmaftoc#jJ/l";

std::string Lines(const QStringList& lines) {
  return lines.join(QStringLiteral("\r\n")).toStdString();
}

// An editor as the window has it, shown so that it has lines on screen.
struct ShownEditor {
  EditorField editor;
  ProgramView* view = new ProgramView(&editor);

  ShownEditor() {
    editor.resize(600, 300);
    editor.show();
  }
  void show(const std::string& text) {
    editor.setBytes(text);
    QApplication::processEvents();
  }
  QString styles(long line) {
    const long begin = editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long end = editor.SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    QString letters;
    for (long at = begin; at < end; ++at) {
      letters += QChar(kStyleLetters[int(view->lexer()->kindAt(at))]);
    }
    return letters;
  }
  long line() const {
    return editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
  }
  QPoint pointOf(long line, long column) const {
    const long at = editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line) + column;
    return QPoint(int(editor.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, at)) + 1,
                  int(editor.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, at)) + 2);
  }
};

// Marked runs of text, of any of the change indicators.
int MarkedRuns(const EditorField* editor) {
  int runs = 0;
  const long length = editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  for (const unsigned long indicator : {22UL, 23UL}) {
    bool inside = false;
    for (long at = 0; at < length; ++at) {
      const bool marked = editor->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, indicator, at);
      runs += marked && !inside;
      inside = marked;
    }
  }
  return runs;
}

QString ProblemList(const std::vector<fnu::NcProblem>& problems) {
  static const char* const kNames[] = {"no-target", "two-targets", "zero", "above", "before-skip"};
  QStringList list;
  for (const fnu::NcProblem& problem : problems) {
    list << QStringLiteral("%1@%2")
                .arg(QLatin1String(kNames[int(problem.kind)]))
                .arg(problem.line + 1);
  }
  return list.join(u' ');
}

}  // namespace

class ProgramViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { fnu::test::ForgetSettings(); }
  void stylesWordsOfALine_data();
  void stylesWordsOfALine();
  void leavesPlainTextPlainAndStylesOnlyWhatIsInView();
  void coloursFromTheFirstLine_data();
  void coloursFromTheFirstLine();
  void coloursFollowThePalette();
  void marksEachProblemKind_data();
  void marksEachProblemKind();
  void walksProblemsAndSavesTheFileAsItWas();
  void anEditStopsTheSearchAndItStartsAgain();
  void aChangeWaitsForEveryReaderOfTheBuffer();
  void followsAJumpAndComesBack_data();
  void followsAJumpAndComesBack();
  void marksWhatARenumberChanged_data();
  void marksWhatARenumberChanged();
};

void ProgramViewTest::stylesWordsOfALine_data() {
  QTest::addColumn<QString>("context");  // a line that tells lathe or mill
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("styles");
  QTest::newRow("address words") << ""
                                 << "N10 G0 X1. Y-2. F100 S500 T1 M03"
                                 << "nnn.gg.aaa.aaaa.ffff.ffff.tt.mmm";
  QTest::newRow("program and comment") << ""
                                       << "O1234 (PART)"
                                       << "ppppp.cccccc";
  QTest::newRow("skip level") << ""
                              << "/2 N20 G1"
                              << "//.nnn.gg";
  QTest::newRow("semicolon comment") << ""
                                     << "G1 X2 ; finish"
                                     << "gg.aa.cccccccc";
  QTest::newRow("macro jump") << ""
                              << "IF [#1 GT 3] GOTO 90"
                              << "##.#########.jjjj.JJ";
  QTest::newRow("variables") << ""
                             << "#1=#2+1"
                             << "##.##..";
  QTest::newRow("comment in a jump") << ""
                                     << "GOTO (END) 30"
                                     << "jjjj.ccccc.JJ";
  QTest::newRow("local call") << ""
                              << "M97 P200"
                              << "jjj.jJJJ";
  QTest::newRow("program call") << ""
                                << "M98 P1000"
                                << "mmm.ooooo";
  QTest::newRow("lathe cycle") << "N5 T0101"
                               << "G71 P45 Q60 U0.4"
                               << "jjj.jJJ.jJJ.aaaa";
  QTest::newRow("mill cycle") << "N5 M6 T2"
                              << "G73 X1 Y2 R1 Z-3 Q1"
                              << "ggg.aa.aa.aa.aaa.oo";
  // Dialects told by their evidence, as the rules tell them.
  QTest::newRow("siemens") << ""
                           << "N10 GOTOF N60 ; back (x)"
                           << "nnn.jjjjj.jJJ.cccccccccc";
  QTest::newRow("siemens label") << ""
                                 << "N40 GOTOB LABEL1 ; again"
                                 << "nnn.jjjjj.llllll.ccccccc";
  QTest::newRow("okuma contour") << "RTS"
                                 << "N20 G85 N30 D1 U0.4"
                                 << "nnn.jjj.jJJ.tt.aaaa";
  QTest::newRow("heidenhain") << "0 BEGIN PGM P1 MM"
                              << "5 L X+10 R0 FMAX"
                              << "n.o.aaaa.aa.oooo";
  QTest::newRow("okuma label") << "OSUB1"
                               << "IF [VC1 GT 10] NALM1"
                               << "jj.###########.lllll";
}

void ProgramViewTest::stylesWordsOfALine() {
  QFETCH(QString, context);
  QFETCH(QString, line);
  QFETCH(QString, styles);
  ShownEditor shown;
  shown.show(Lines({QStringLiteral("%"), context, line}));
  QCOMPARE(shown.styles(2), styles);
}

void ProgramViewTest::leavesPlainTextPlainAndStylesOnlyWhatIsInView() {
  // The start-up instructions stay plain; a program loaded below them is
  // coloured from its own first line.
  ShownEditor shown;
  const std::string instructions(fnu::kInstructions);
  shown.show(instructions);
  QCOMPARE(shown.styles(4), QString(shown.styles(4).size(), QChar('.')));
  shown.show(instructions + "N10 G0 X1\r\n");
  QCOMPARE(shown.styles(4), QString(shown.styles(4).size(), QChar('.')));
  QCOMPARE(shown.styles(21), QStringLiteral("nnn.gg.aa"));

  QStringList program;
  for (int line = 1; line <= 50000; ++line) program << QStringLiteral("N%1 G1 X%1").arg(line);
  shown.show(Lines(program));
  QCOMPARE(shown.styles(0).left(3), QStringLiteral("nn."));
  QCOMPARE(shown.styles(40000).left(3), QStringLiteral("..."));
  shown.editor.goToLine(40001);
  QApplication::processEvents();
  QCOMPARE(shown.styles(40000).left(7), QStringLiteral("nnnnnn."));

  // Light and dark pages each get colours of their own.
  const QColor onLight = shown.view->lexer()->colour(fnu::NcWordKind::kGCode);
  shown.editor.setPaper(Qt::black);
  shown.view->lexer()->followEditorLook();
  const QColor onDark = shown.view->lexer()->colour(fnu::NcWordKind::kGCode);
  QVERIFY(onLight.lightness() < 100);
  QVERIFY(onDark.lightness() > 150);
}

void ProgramViewTest::coloursFromTheFirstLine_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("dialect");  // the Rules menu's choice; empty: auto
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("styles");
  const QStringList heidenhain{"BEGIN PGM PLATE MM", "; ROUGHING WITH A LONG ~",
                               "  COMMENT GOES ON",  "TOOL CALL 1 Z S3000",
                               "L Z+100 R0 FMAX M2", "END PGM PLATE MM"};
  QTest::newRow("unnumbered heidenhain") << heidenhain << "" << 0 << "ooooo.ooo.ooooo.oo";
  QTest::newRow("a comment goes on") << heidenhain << "" << 2 << "..ccccccccccccccc";
  const QStringList moves{"BEGIN PGM P MM", "L X+0 Y+0 R0 FMAX", "L X+10 Y+0 R0 FMAX",
                          "L X+20 Y+0 R0 FMAX", "END PGM P MM"};
  QTest::newRow("unnumbered moves") << moves << "" << 0 << "ooooo.ooo.o.oo";
  QTest::newRow("unnumbered moves, rules heidenhain")
      << moves << "heidenhain" << 0 << "ooooo.ooo.o.oo";
  const QStringList okuma{"OALM1", "IF [VC1 GT 10] NALM1", "VC1=VC1+1", "NALM1 VC2=1", "RTS"};
  QTest::newRow("okuma library") << okuma << "" << 3 << "lllll.ooo..";
  QTest::newRow("okuma library, rules okuma") << okuma << "okuma" << 1 << "jj.###########.lllll";
  QTest::newRow("linuxcnc comment above")
      << QStringList{"(PECK DRILL)", "o100 sub", "G0 X#1", "o100 endsub", "M2"} << "" << 0
      << "cccccccccccc";
  QTest::newRow("siemens comment above")
      << QStringList{"; CONTOUR", "N10 G90 G54", "N20 GOTOF ENDE", "ENDE: M30"} << "" << 0
      << "ccccccccc";
}

// Whatever the control, the program is coloured from its first line, the
// comments above its first block included.
void ProgramViewTest::coloursFromTheFirstLine() {
  QFETCH(QStringList, lines);
  QFETCH(QString, dialect);
  QFETCH(int, line);
  QFETCH(QString, styles);
  ShownEditor shown;
  shown.view->setRulesSource([dialect] {
    fnu::NumberingRules rules = fnu::NumberingRules::Fanuc();
    if (!dialect.isEmpty()) rules.dialect = *fnu::DialectNamed(dialect.toStdString());
    return rules;
  });
  shown.show(Lines(lines));
  QCOMPARE(shown.styles(line), styles);
}

void ProgramViewTest::coloursFollowThePalette() {
  ShownEditor shown;
  shown.show(Lines({"N10 G0 X1", "N20 M30"}));
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Base, Qt::black);
  dark.setColor(QPalette::Text, Qt::white);
  QApplication::setPalette(dark);
  QApplication::processEvents();
  const QColor onDark = shown.view->lexer()->colour(fnu::NcWordKind::kGCode);
  const long paper = shown.editor.SendScintilla(
      QsciScintilla::SCI_STYLEGETBACK, static_cast<unsigned long>(QsciScintilla::STYLE_DEFAULT));
  QApplication::setPalette(light);
  QApplication::processEvents();
  QCOMPARE(paper, 0L);
  QVERIFY(onDark.lightness() > 150);
  QVERIFY(shown.view->lexer()->colour(fnu::NcWordKind::kGCode).lightness() < 100);
  QCOMPARE(shown.styles(0), QStringLiteral("nnn.gg.aa"));
}

void ProgramViewTest::marksEachProblemKind_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("problems");
  QTest::newRow("no line carries the target")
      << QStringList{"O1", "N10 GOTO 20", "N30 M30"} << "no-target@2";
  QTest::newRow("another program's block is not the target")
      << QStringList{"O1", "N10 M97 P20", "M30", "O2", "N20 X1"} << "no-target@2";
  QTest::newRow("two lines carry it")
      << QStringList{"N10 GOTO 20", "N20 X1", "N020 X2"} << "two-targets@1";
  QTest::newRow("N0") << QStringList{"N0 G0 X1"} << "zero@1";
  QTest::newRow("above the largest") << QStringList{"N99999 G0", "N100000 G0"} << "above@2";
  QTest::newRow("N before the skip mark")
      << QStringList{"N10 /G0 X1", "/N20 G0"} << "before-skip@1";
  QTest::newRow("none") << QStringList{"N10 GOTO 20", "N20 M99 P10"} << "";
  QTest::newRow("the old number kept behind the new one")
      << QStringList{"N1 N10 GOTO 30", "N2 N30 G0 X1", "N3 N50 M97 P30"} << "";
  QTest::newRow("a label is no block")
      << QStringList{"N10 LABEL1: G1 X1", "N20 GOTOB LABEL1 ; back"} << "";
}

void ProgramViewTest::marksEachProblemKind() {
  QFETCH(QStringList, lines);
  QFETCH(QString, problems);
  ShownEditor shown;
  shown.show(Lines(lines));
  shown.view->problems()->checkNow();
  QCOMPARE(ProblemList(shown.view->problems()->problems()), problems);
  // A line at a time, as a huge program is read between turns of the event
  // loop, finds the same.
  const std::string text = Lines(lines);
  fnu::ProblemSearch search(fnu::ReadTextFacts(text).reading);
  int slices = 0;
  while (!search.advance(text, 1)) ++slices;
  QVERIFY(slices >= lines.size());
  QCOMPARE(ProblemList(search.problems()), problems);
}

// The search reads the editor's buffer on a thread of its own; an edit made
// while it reads must stop it before the buffer changes, and the marks must
// then be those of the edited text.
void ProgramViewTest::anEditStopsTheSearchAndItStartsAgain() {
  constexpr int kLines = 400000;
  std::string program;
  for (int i = 0; i < kLines; ++i) program += "G1 X1 Y2\r\n";
  program += "N10 GOTO 99";
  ShownEditor shown;
  shown.show(program);
  auto* problems = shown.view->problems();
  // Past the pause after the text was set: the search is under way.
  QTest::qWait(450);
  shown.editor.SendScintilla(QsciScintilla::SCI_INSERTTEXT, 0UL, "N5 G0\r\n");
  QApplication::processEvents();
  problems->checkNow();
  QCOMPARE(ProblemList(problems->problems()), QStringLiteral("no-target@%1").arg(kLines + 2));
}

// A reader on another thread that cannot stop is waited for; one that can
// is asked to stop. Meanwhile its bytes stay as they were.
void ProgramViewTest::aChangeWaitsForEveryReaderOfTheBuffer() {
  EditorField editor;
  editor.setBytes("G1 X1\r\nG2 X2");
  fnu::BufferHold stoppable;
  int stopsAsked = 0;
  stoppable = editor.holdBytes([&] {
    ++stopsAsked;
    stoppable.reset();
  });
  std::atomic<bool> readerDone{false};
  std::atomic<int> sameBytes{0};
  std::thread reader([held = editor.holdBytes(), &readerDone, &sameBytes]() mutable {
    for (int read = 0; read < 20000; ++read) {
      if (held.text() == "G1 X1\r\nG2 X2") ++sameBytes;
      std::this_thread::yield();
    }
    readerDone = true;
  });
  editor.setBytes("G3");
  // The change came only after the reader let go.
  QVERIFY(readerDone);
  QCOMPARE(sameBytes.load(), 20000);
  QCOMPARE(stopsAsked, 1);
  QVERIFY(!stoppable);
  QCOMPARE(std::string(editor.bytes()), std::string("G3"));
  reader.join();
}

void ProgramViewTest::walksProblemsAndSavesTheFileAsItWas() {
  QTemporaryDir folder;
  const QString name = folder.filePath(QStringLiteral("part.nc"));
  const QByteArray bytes = "%\nN0 G0 X1\nN10 GOTO 99\nN20 X2\nN30 /X3\n%\n";
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();

  fnu::Form1 form;
  form.show();
  ModalBoxCatcher boxes([](QMessageBox* box) { box->done(QMessageBox::No); });
  form.findChild<QPushButton*>(QStringLiteral("Command4"))->click();
  form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(name);
  form.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
  auto* editor = form.findChild<EditorField*>(QStringLiteral("Text1"));
  auto* problems = editor->findChild<fnu::ProblemMarks*>();
  // The check waits for a pause after the load.
  QTRY_COMPARE(problems->problems().size(), std::size_t(3));
  editor->setFocus();
  editor->goToLine(1);
  for (const int line : {2, 3, 5, 2}) {
    QTest::keyClick(editor, Qt::Key_F8);
    QCOMPARE(editor->currentLine(), line);
  }
  QTest::keyClick(editor, Qt::Key_F8, Qt::ShiftModifier);
  QCOMPARE(editor->currentLine(), 5);

  form.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
  QVERIFY(boxes.seen().empty());
  QVERIFY(file.open(QIODevice::ReadOnly));
  // Loading turned the line ends into CR LF, as it always has; nothing else.
  QCOMPARE(file.readAll(), QByteArray(bytes).replace("\n", "\r\n"));
}

void ProgramViewTest::followsAJumpAndComesBack_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("line");  // from 0, where the click goes
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("target");  // -1: the caret stays
  QTest::newRow("on GOTO") << QStringList{"N10 GOTO 30", "N20 X1", "N30 M30"} << 0 << 5 << 2;
  QTest::newRow("on its number") << QStringList{"N10 GOTO 30", "N20 X1", "N30 M30"} << 0 << 10 << 2;
  QTest::newRow("on the P of M97")
      << QStringList{"N10 M97 P30", "N20 X1", "N30 M99"} << 0 << 8 << 2;
  QTest::newRow("in its own program")
      << QStringList{"O1", "N10 M97 P30", "N30 X1", "M30", "O2", "N30 X2"} << 1 << 10 << 2;
  QTest::newRow("not a jump") << QStringList{"N10 G0 X30", "N30 M30"} << 0 << 8 << -1;
  // Labels, in each control's own way of writing them.
  QTest::newRow("okuma IF to a sequence name")
      << QStringList{"OSUB1", "IF [VC1 GT 10] NALM1", "VC1=VC1+1", "NALM1 VC2=1", "RTS"} << 1 << 17
      << 3;
  QTest::newRow("siemens GOTOB") << QStringList{"N10 METKA1: R1=R1+1", "N20 IF R1<5 GOTOB METKA1",
                                                "N30 M30"}
                                 << 1 << 20 << 0;
  QTest::newRow("heidenhain CALL LBL")
      << QStringList{"0 BEGIN PGM P1 MM", "1 CALL LBL 1", "2 L Z+100 R0 FMAX M2",
                     "3 LBL 1",           "4 LBL 0",      "5 END PGM P1 MM"}
      << 1 << 10 << 3;
  QTest::newRow("heidenhain CALL LBL among unnumbered moves")
      << QStringList{"BEGIN PGM P MM",     "L X+0 Y+0 R0 FMAX",
                     "L X+10 Y+0 R0 FMAX", "CALL LBL 1",
                     "L X+20 Y+0 R0 FMAX", "L X+30 Y+0 R0 FMAX",
                     "L X+40 Y+0 R0 FMAX", "LBL 1",
                     "L Z+100 R0 FMAX",    "LBL 0",
                     "END PGM P MM"}
      << 3 << 9 << 7;
  QTest::newRow("isg bracket label")
      << QStringList{"%L SUB1", "N10 $GOTO [LABEL1]", "N20 G01 X10", "[LABEL1]", "N30 M17"} << 1
      << 13 << 3;
  QTest::newRow("linuxcnc o-word call")
      << QStringList{"o100 sub", "G0 X#1", "o100 endsub", "o100 call [12]", "M2"} << 3 << 6 << 0;
}

void ProgramViewTest::followsAJumpAndComesBack() {
  QFETCH(QStringList, lines);
  QFETCH(int, line);
  QFETCH(int, column);
  QFETCH(int, target);
  ShownEditor shown;
  shown.show(Lines(lines));
  shown.editor.setFocus();
  QTest::mouseClick(shown.editor.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    shown.pointOf(line, column));
  QCOMPARE(shown.line(), target < 0 ? line : target);
  // Back to the jump that was followed, not to where the caret was.
  QTest::keyClick(&shown.editor, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(shown.line(), target < 0 ? 0 : line);

  const long at = shown.editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line) + column;
  shown.editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, at);
  QTest::keyClick(&shown.editor, Qt::Key_F12);
  QCOMPARE(shown.line(), target < 0 ? line : target);

  // Hovering the jump shows the line it lands on.
  const QPoint point = shown.pointOf(line, column);
  QHelpEvent hover(QEvent::ToolTip, point, shown.editor.viewport()->mapToGlobal(point));
  QApplication::sendEvent(shown.editor.viewport(), &hover);
  const QString tip =
      target < 0 ? QString() : QStringLiteral("Line %1: %2").arg(target + 1).arg(lines[target]);
  QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
  QToolTip::hideText();
}

void ProgramViewTest::marksWhatARenumberChanged_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("rules");  // menu entries to turn on
  QTest::addColumn<QString>("details");
  QTest::addColumn<int>("marks");
  const QStringList lathe{"%",
                          "O1234",
                          "N10 T0101",
                          "N40 G71 P45 Q60 U0.4 F0.2",
                          "N45 G0 X20.",
                          "N60 X50.",
                          "N70 G70 P45 Q60",
                          "N80 M30",
                          "%"};
  QTest::newRow("jumps rewritten") << lathe << QStringList{"rule-fanuc-set"}
                                   << "Line 4: was P45, block N45 → now P3, block N3\n"
                                      "Line 4: was Q60, block N60 → now Q4, block N4\n"
                                      "Line 7: was P45, block N45 → now P3, block N3\n"
                                      "Line 7: was Q60, block N60 → now Q4, block N4"
                                   << 4;
  QTest::newRow("numbers kept") << lathe << QStringList{"rule-fanuc-set", "rule-keep-referenced"}
                                << "Line 5: kept N45: the jump on line 4 names this block\n"
                                   "Line 6: kept N60: the jump on line 4 names this block"
                                << 2;
  QTest::newRow("no jumps") << QStringList{"%", "N10 G0 X1", "N20 M30", "%"}
                            << QStringList{"rule-fanuc-set"} << "Only block numbers changed." << 0;
  QTest::newRow("plain rules") << lathe << QStringList{} << "Only block numbers changed." << 0;
}

void ProgramViewTest::marksWhatARenumberChanged() {
  QFETCH(QStringList, lines);
  QFETCH(QStringList, rules);
  QFETCH(QString, details);
  QFETCH(int, marks);
  QTemporaryDir folder;
  QVERIFY(QDir::setCurrent(folder.path()));
  QFile file(QStringLiteral("part.nc"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(Lines(lines) + "\r\n"));
  file.close();

  fnu::Form1 form;
  form.show();
  for (const QString& rule : rules) form.findChild<QAction*>(rule)->trigger();
  form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(file.fileName());
  auto* editor = form.findChild<EditorField*>(QStringLiteral("Text1"));
  QString shownDetails;
  int shownMarks = -1;
  ModalBoxCatcher boxes([&](QMessageBox* box) {
    shownDetails = box->detailedText();
    shownMarks = MarkedRuns(editor);
    box->done(QMessageBox::No);
  });
  form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
  QCOMPARE(boxes.seen().size(), std::size_t(1));
  const ModalBoxCatcher::Seen& question = boxes.seen().front();
  QCOMPARE(question.title, QStringLiteral("File Numeration"));
  QCOMPARE(question.text, QStringLiteral("Save these changes?"));
  QCOMPARE(question.defaultButton, QMessageBox::No);
  QCOMPARE(shownDetails, details);
  QCOMPARE(shownMarks, marks);
}

int main(int argc, char* argv[]) { return fnu::test::RunWindowTest<ProgramViewTest>(argc, argv); }

#include "program_view_test.moc"
