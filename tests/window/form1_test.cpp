#include "window/form1.h"

#include <dirent.h>
#include <sys/resource.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "files/snapshot.h"
#include "modal_box_catcher.h"
#include "private_settings.h"
#include "support/byte_values.h"
#include "support/system_call_faults.h"
#include "window/background_work.h"
#include "window/box_placement.h"
#include "window/editor_field.h"
#include "window/instructions.h"
#include "window/line_widths.h"
#include "window/search_dialogs.h"
#include "window/startup.h"
#include "window/status_line.h"
#include "window/translations.h"
#include "window/window_settings.h"

using fnu::test::ModalBoxCatcher;

namespace {

QByteArray ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read " + name.toUtf8() + ">";
  return file.readAll();
}

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), text.size()); }

// Every byte of a literal, NULs included.
template <std::size_t N>
QByteArray Raw(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}

// Presses nothing: the test only wants to know that no box appeared.
void Unexpected(QMessageBox* box) {
  QTest::keyClick(box, Qt::Key_Escape);
  QFAIL(qPrintable("unexpected box: " + box->text()));
}

// Answers dialogs of one kind as they are shown, as ModalBoxCatcher does for
// message boxes.
template <typename Dialog>
class DialogCatcher : public QObject {
 public:
  explicit DialogCatcher(std::function<void(Dialog*)> response) : response_(std::move(response)) {
    qApp->installEventFilter(this);
  }
  ~DialogCatcher() override { qApp->removeEventFilter(this); }
  int shown() const { return shown_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<Dialog*>(watched);
    if (dialog && event->type() == QEvent::Show) {
      ++shown_;
      QTimer::singleShot(0, dialog, [this, dialog] { response_(dialog); });
    }
    return false;
  }

 private:
  std::function<void(Dialog*)> response_;
  int shown_ = 0;
};

// A command line as main() is given it: the program's name, then `arguments`.
class CommandLine {
 public:
  explicit CommandLine(const QStringList& arguments) {
    for (const QString& argument : arguments) bytes_.push_back(argument.toLocal8Bit());
    for (QByteArray& argument : bytes_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(bytes_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<QByteArray> bytes_{"file-numeration"};
  std::vector<char*> pointers_;
};

// Sends a drag that carries `data` over `target` and drops it there; gives
// whether the drop was taken.
bool Drop(QWidget* target, const QMimeData& data) {
  const QPointF inside(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Address space this process has mapped now, from the kernel's own count.
std::optional<rlim_t> MappedBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmSize:")) {
      return static_cast<rlim_t>(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    }
  }
  return std::nullopt;
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void windowAndMenu();
  void tabWalksTheControlsInOrder();
  void placedAtTheTopCentre();
  void instructionsAreExactAndSaveToTheDefaultFile();
  void renumberAsksAndActsOnTheAnswer_data();
  void renumberAsksAndActsOnTheAnswer();
  void loadShowsTheFileBelowTheEditorText();
  void failureIsReportedAndNothingIsLost();
  void aNameWithControlCharactersIsShownEscaped();
  void exitEndsWithoutAQuestion_data();
  void exitEndsWithoutAQuestion();
  void editorKeepsEveryByte_data();
  void editorKeepsEveryByte();
  void longLinesWrapAndShortOnesDoNot();
  void lineWidthsEndLinesAtCrAndLf();
  void droppedFileIsNamed_data();
  void droppedFileIsNamed();
  void aDropWhileACommandRunsNamesTheFileAfterIt();
  void otherDragsAreLeftAlone();
  void emptyFileNameSaysHowToNameOne_data();
  void emptyFileNameSaysHowToNameOne();
  void lackOfMemoryIsSaidInWords();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void keysNameAndSaveTheFile();
  void findAndGoToLine();
  void replaceAllChangesOnlyTheMatches_data();
  void replaceAllChangesOnlyTheMatches();
  void replaceTakesOnlyASelectedMatch();
  void commandLine_data();
  void commandLine();
  void questionBoxHasRoomForItsTitle();
  void rulesMenuNumbersWithTheNcRules_data();
  void rulesMenuNumbersWithTheNcRules();
  void captionsFitAnyDesktopFont_data();
  void captionsFitAnyDesktopFont();
  void saveAsksBeforeReplacingAChangedFile_data();
  void saveAsksBeforeReplacingAChangedFile();
  void namesThatAreNotUtf8AreUsedAsBytes();
  void focusComesBackAfterEveryBox();
  void progressBoxWaitsForItsDelayAndCancelStopsTheWork();
  void qtSeesNoArgumentAfterDoubleDash();
  void largeBlocksAreOfferedHugePages();
  void aSaveRefusedAfterThePreviewPutsTheEditorTextBack();
  void backupOfAnInterruptedSaveIsOffered_data();
  void backupOfAnInterruptedSaveIsOffered();
  void aNamedFileIsCheckedForAnInterruptedSaveAtOnce_data();
  void aNamedFileIsCheckedForAnInterruptedSaveAtOnce();
  void keysTypedWhileACommandRunsAreKept();
  void helpNamesTheKeysMarksColoursAndDialects();
  void germanIsLoadedAndOtherLanguagesStayEnglish();
  void germanRefusalsSayTheProgramsProblemsInGerman();
  void x11IsPreferredOnWaylandUnlessTheUserChose_data();
  void x11IsPreferredOnWaylandUnlessTheUserChose();
  void questionBoxCoversLeastOfTheEditor_data();
  void questionBoxCoversLeastOfTheEditor();
  void questionShowsTheChangesBehindIt();
  void statusLineSaysHowTheTextIsRead_data();
  void statusLineSaysHowTheTextIsRead();
  void rulesAndFolderAreRememberedBetweenRuns();
  void rulesAreKeptAsTheyAreChosen();
  void refusalNamesEveryProblemInTheMenusWords_data();
  void refusalNamesEveryProblemInTheMenusWords();
  void loadShowsTheStartOfWhatItLoaded();
  void loadStoppedAfterItsFirstPieceLeavesTheEditorAsItWas_data();
  void loadStoppedAfterItsFirstPieceLeavesTheEditorAsItWas();

 private:
  template <typename T>
  T* control(const char* name) {
    T* widget = form_->findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
  }
  QByteArray editorBytes() { return Bytes(control<fnu::EditorField>("Text1")->bytes()); }
  void click(const char* button) {
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
  }
  void setFileName(const QString& name) { control<QLineEdit>("Text2")->setText(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  QString previousDir_;
  std::unique_ptr<fnu::Form1> form_;
};

void Form1Test::init() {
  fnu::test::ForgetSettings();
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  previousDir_ = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  form_ = std::make_unique<fnu::Form1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void Form1Test::cleanup() {
  form_.reset();
  QDir::setCurrent(previousDir_);
  dir_.reset();
}

void Form1Test::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("place");
  // Places in pixels: the twips of the design divided by 15.
  QTest::newRow("Text1") << "Text1"
                         << "fnu::EditorField"
                         << "" << QRect(24, 88, 609, 281);
  QTest::newRow("Text2") << "Text2"
                         << "QLineEdit"
                         << "cnc.txt" << QRect(64, 24, 145, 19);
  QTest::newRow("Label1") << "Label1"
                          << "QLabel"
                          << "File" << QRect(8, 24, 73, 17);
  QTest::newRow("Command1") << "Command1"
                            << "QPushButton"
                            << "Renumber" << QRect(336, 24, 105, 25);
  QTest::newRow("Command2") << "Command2"
                            << "QPushButton"
                            << "Load File" << QRect(232, 24, 105, 25);
  QTest::newRow("Command3") << "Command3"
                            << "QPushButton"
                            << "Save File" << QRect(440, 24, 97, 25);
  QTest::newRow("Text3") << "Text3"
                         << "QLineEdit"
                         << "1" << QRect(336, 56, 105, 19);
  QTest::newRow("Text4") << "Text4"
                         << "QLineEdit"
                         << "1" << QRect(536, 56, 105, 19);
  QTest::newRow("Label2") << "Label2"
                          << "QLabel"
                          << "Starting Number" << QRect(232, 64, 97, 17);
  QTest::newRow("Label3") << "Label3"
                          << "QLabel"
                          << "Increment" << QRect(456, 64, 73, 17);
  QTest::newRow("Command4") << "Command4"
                            << "QPushButton"
                            << "Reset" << QRect(536, 24, 97, 25);
}

void Form1Test::controls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(QRect, place);
  auto* widget = form_->findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
  QCOMPARE(widget->geometry(), place);
  QCOMPARE(widget->parentWidget(), form_->centralWidget());
  if (auto* field = qobject_cast<QLineEdit*>(widget)) QCOMPARE(field->text(), text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QCOMPARE(button->text(), text);
    QVERIFY(!button->isDefault() && !button->autoDefault());
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignTop);
  }

  // Places hold when the window grows.
  form_->resize(form_->size() + QSize(200, 150));
  QCOMPARE(widget->geometry(), place);
}

void Form1Test::windowAndMenu() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("File Numeration Utility"));
  QCOMPARE(form_->centralWidget()->size(), QSize(657, 391));
  const QList<QSize> iconSizes = form_->windowIcon().availableSizes();
  QVERIFY(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(32, 32)));

  const QList<QAction*> menu = form_->menuBar()->actions();
  QCOMPARE(menu.size(), 3);
  QCOMPARE(menu[2]->text(), QStringLiteral("&Help"));
  QCOMPARE(menu[0]->text(), QStringLiteral("&Exit"));
  QCOMPARE(menu[0]->objectName(), QStringLiteral("Exit"));
  QCOMPARE(menu[1]->text(), QStringLiteral("&Rules"));
  // Nothing chosen: every rule off and the dialect told by the program.
  for (QAction* rule : menu[1]->menu()->actions()) {
    QCOMPARE(rule->isChecked(), rule->objectName() == QLatin1String("dialect-auto"));
  }
  // One machine kind and one mode at a time, or none.
  control<QAction>("rule-lathe")->trigger();
  control<QAction>("rule-mill")->trigger();
  QVERIFY(!control<QAction>("rule-lathe")->isChecked());
  QVERIFY(control<QAction>("rule-mill")->isChecked());
  control<QAction>("rule-mill")->trigger();
  QVERIFY(!control<QAction>("rule-mill")->isChecked());
  control<QAction>("rule-remove")->trigger();
  control<QAction>("rule-only-numbered")->trigger();
  QVERIFY(!control<QAction>("rule-remove")->isChecked());
  QVERIFY(control<QAction>("rule-replace")->isCheckable());

  const QFont label1 = control<QLabel>("Label1")->font();
  QVERIFY(label1.bold());
  QCOMPARE(label1.pointSizeF(), 8.25);
  // The window's font, made smaller only where the caption would not fit.
  const QFont label2 = control<QLabel>("Label2")->font();
  QCOMPARE(label2.family(), form_->font().family());
  QVERIFY(label2.pointSizeF() <= form_->font().pointSizeF());

  auto* editor = control<fnu::EditorField>("Text1");
  QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR), 0L);
  editor->setBytes("G1");
  QVERIFY(editor->verticalScrollBar()->isVisible());
  QCOMPARE(editor->eolMode(), QsciScintilla::EolWindows);
}

void Form1Test::tabWalksTheControlsInOrder() {
  const QStringList order = {"Text1", "Text2", "Command1", "Command2", "Command3",
                             "Text3", "Text4", "Command4", "Text1"};
  QCOMPARE(QApplication::focusWidget()->objectName(), order[0]);
  const QByteArray before = editorBytes();
  for (qsizetype i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
  }
  for (qsizetype i = order.size() - 2; i >= 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
  }
  QCOMPARE(editorBytes(), before);  // no tab was typed into the editor
}

void Form1Test::placedAtTheTopCentre() {
  const QRect screen = form_->screen()->geometry();
  QCOMPARE(form_->frameGeometry().left(),
           screen.left() + (screen.width() - form_->frameGeometry().width()) / 2);
  QCOMPARE(form_->frameGeometry().top(), screen.top() + 1);  // 10 twips
}

void Form1Test::instructionsAreExactAndSaveToTheDefaultFile() {
  const QByteArray instructions = editorBytes();
  QCOMPARE(instructions, Bytes(fnu::kInstructions));
  QCOMPARE(instructions.size(), 574);
  QCOMPARE(instructions.count("\r\n"), 21);
  QVERIFY(instructions.split('\n').at(12).endsWith(" \r"));

  ModalBoxCatcher noBox(Unexpected);
  click("Command3");
  QCOMPARE(ReadFile("cnc.txt"), instructions + "\r\n");
  QVERIFY(noBox.seen().empty());
}

void Form1Test::renumberAsksAndActsOnTheAnswer_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("accepts");
  QTest::newRow("Enter declines") << int(Qt::Key_Return) << false;
  QTest::newRow("Escape declines") << int(Qt::Key_Escape) << false;
  QTest::newRow("click on Yes accepts") << 0 << true;
}

void Form1Test::renumberAsksAndActsOnTheAnswer() {
  QFETCH(int, key);
  QFETCH(bool, accepts);
  const QByteArray source = "G0 X1\r\nG1 X2\r\nM30\r\n";
  WriteFile("part.nc", source);
  setFileName("part.nc");
  control<QLineEdit>("Text3")->clear();
  QTest::keyClicks(control<QLineEdit>("Text4"), "0");  // "10"

  QByteArray shownWhileAsking;
  bool waitCursorWhileAsking = true;
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    shownWhileAsking = editorBytes();
    waitCursorWhileAsking = QApplication::overrideCursor() != nullptr;
    if (key == 0) {
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    } else {
      QTest::keyClick(box, Qt::Key(key));
    }
  });
  click("Command1");

  QCOMPARE(catcher.seen().size(), std::size_t{1});
  const ModalBoxCatcher::Seen& box = catcher.seen()[0];
  QCOMPARE(box.title, QStringLiteral("File Numeration"));
  QCOMPARE(box.text, QStringLiteral("Save these changes?"));
  QCOMPARE(box.icon, QMessageBox::Question);
  QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(box.defaultButton, QMessageBox::No);
  QVERIFY(!waitCursorWhileAsking);

  const QByteArray numbered = "N1 G0 X1\r\nN11 G1 X2\r\nN21 M30\r\n";
  QCOMPARE(shownWhileAsking, numbered.chopped(2));
  QCOMPARE(ReadFile("Text.txt"), numbered);
  QCOMPARE(ReadFile("part.nc"), accepts ? numbered : source);
  QCOMPARE(editorBytes(), accepts ? numbered.chopped(2) : source.chopped(2));
  QCOMPARE(control<QLineEdit>("Text3")->text(), QStringLiteral("1"));
  QCOMPARE(control<QLineEdit>("Text4")->text(), QStringLiteral("10"));
  QVERIFY(!QApplication::overrideCursor());
}

void Form1Test::loadShowsTheFileBelowTheEditorText() {
  WriteFile("part.nc", "G0 X1\r\nM30\r\n");
  setFileName("part.nc");
  ModalBoxCatcher noBox(Unexpected);
  click("Command2");
  QCOMPARE(editorBytes(), Bytes(fnu::kInstructions) + "\r\nG0 X1\r\nM30");

  click("Command4");
  for (const char* field : {"Text2", "Text3", "Text4"})
    QVERIFY(control<QLineEdit>(field)->text().isEmpty());
  QVERIFY(editorBytes().isEmpty());

  QTest::keyClicks(control<QLineEdit>("Text2"), "part.nc");
  click("Command2");
  QCOMPARE(editorBytes(), QByteArray("G0 X1\r\nM30"));
  QVERIFY(noBox.seen().empty());
}

// A terminal's escape sequence or a line break in a name stays data in the
// box: shown the way ls quotes such a name.
void Form1Test::aNameWithControlCharactersIsShownEscaped() {
  setFileName(QStringLiteral("\x1b[2Jred.nc"));
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  click("Command2");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(catcher.seen()[0].text,
           QStringLiteral("Cannot open $'\\033[2Jred.nc' ($'%1/\\033[2Jred.nc') for reading: No "
                          "such file or directory")
               .arg(QDir::currentPath()));
}

void Form1Test::failureIsReportedAndNothingIsLost() {
  control<fnu::EditorField>("Text1")->setBytes("unsaved work");
  setFileName("no-such.nc");
  control<QLineEdit>("Text3")->clear();
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  for (const char* command : {"Command2", "Command1"}) {
    click(command);
    QCOMPARE(editorBytes(), QByteArray("unsaved work"));
    QVERIFY(control<QLineEdit>("Text3")->text().isEmpty());
  }
  // A device is refused at once, never read forever.
  setFileName("/dev/zero");
  click("Command2");
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));

  QCOMPARE(catcher.seen().size(), std::size_t{3});
  for (const ModalBoxCatcher::Seen& box : catcher.seen()) {
    QCOMPARE(box.title, QStringLiteral("File Numeration Utility"));
    QCOMPARE(box.icon, QMessageBox::Critical);
  }
  // The name as typed, and where it was looked for.
  QCOMPARE(catcher.seen()[0].text,
           QStringLiteral("Cannot open \"no-such.nc\" (%1/no-such.nc) for reading: No such file or "
                          "directory")
               .arg(QDir::currentPath()));
  QCOMPARE(catcher.seen()[2].text,
           QStringLiteral("Cannot open \"/dev/zero\" for reading: it is not a regular file"));
  QVERIFY(form_->isVisible());
  QVERIFY(!QFile::exists("Text.txt"));

  // The program goes on working.
  WriteFile("part.nc", "M30\r\n");
  setFileName("part.nc");
  click("Command2");
  QCOMPARE(editorBytes(), QByteArray("unsaved work\r\nM30"));
}

void Form1Test::exitEndsWithoutAQuestion_data() {
  QTest::addColumn<bool>("byKey");
  QTest::newRow("click") << false;
  QTest::newRow("Alt-E") << true;
}

void Form1Test::exitEndsWithoutAQuestion() {
  QFETCH(bool, byKey);
  control<fnu::EditorField>("Text1")->setBytes("unsaved changes");
  ModalBoxCatcher noBox(Unexpected);
  if (byKey) {
    QTest::keyClick(form_.get(), Qt::Key_E, Qt::AltModifier);
  } else {
    form_->findChild<QAction*>(QStringLiteral("Exit"))->trigger();
  }
  QTRY_VERIFY(!form_->isVisible());
  QVERIFY(noBox.seen().empty());
  QVERIFY(!QFile::exists("cnc.txt"));
}

void Form1Test::editorKeepsEveryByte_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("all 256 byte values") << Bytes(fnu::test::AllByteValuesFile());
  QTest::newRow("invalid UTF-8") << QByteArray("G1 X1 (\xB0 C)\r\n\xC3\x28\r\n\xE2\x82\r\n");
  QTest::newRow("valid UTF-8") << QByteArray("(50 \xC2\xB0 C, \xE2\x82\xAC)\r\nM30\r\n");
  QTest::newRow("lone CR and NUL") << QByteArray("a\rb\r\n\0c\r\n", 9);
  QTest::newRow("long line") << QByteArray(200000, 'X') + "\r\n";
}

void Form1Test::editorKeepsEveryByte() {
  QFETCH(QByteArray, file);
  WriteFile("part.nc", file);
  click("Command4");
  setFileName("part.nc");
  ModalBoxCatcher noBox(Unexpected);
  click("Command2");
  click("Command3");
  QCOMPARE(ReadFile("part.nc"), file);
  QVERIFY(noBox.seen().empty());
}

void Form1Test::longLinesWrapAndShortOnesDoNot() {
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setBytes("G1 X1\r\nG1 X2");
  QCOMPARE(editor->wrapMode(), QsciScintilla::WrapNone);

  editor->setBytes(QByteArray(300, 'X').toStdString() + "\r\nG1");
  QCOMPARE(editor->wrapMode(), QsciScintilla::WrapWord);

  // Typed and pasted text is measured too.
  editor->setFocus();
  editor->setBytes("G1");
  QCOMPARE(editor->wrapMode(), QsciScintilla::WrapNone);
  QTest::keyClicks(editor, QString(300, QLatin1Char('Y')));
  QCOMPARE(editor->wrapMode(), QsciScintilla::WrapWord);

  editor->setBytes("G1");
  QApplication::clipboard()->setText(QString(300, QLatin1Char('Z')));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(editor->wrapMode(), QsciScintilla::WrapWord);
  QCOMPARE(editorBytes(), QByteArray(300, 'Z') + "G1");
}

void Form1Test::lineWidthsEndLinesAtCrAndLf() {
  const fnu::LineWidths widths(QApplication::font(), 8);
  const auto widest = [&](const std::string& text) { return widths.widest(text); };
  // Every byte counts, whatever its place in a line.
  for (int length = 1; length < 12; ++length) {
    QVERIFY(widest(std::string(length + 1, 'W')) > widest(std::string(length, 'W')));
  }
  const std::string line(9, 'W');
  QCOMPARE(widest("G1\n" + line + "\nX"), widest(line));
  QCOMPARE(widest(line + "\r\nG1"), widest(line));
  QCOMPARE(widest("G1\r" + line + "\rX\r\n"), widest(line));
  QCOMPARE(widest(line + "\r\r\n"), widest(line));
  QCOMPARE(widest("\r\n\r"), widest(""));
}

void Form1Test::droppedFileIsNamed_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("on the editor") << "Text1";
  QTest::newRow("on the File field, replacing its name") << "Text2";
  QTest::newRow("on a number field") << "Text3";
  QTest::newRow("on a button") << "Command1";
  QTest::newRow("on a label") << "Label2";
  QTest::newRow("between the controls") << "client";
}

void Form1Test::droppedFileIsNamed() {
  QFETCH(QString, target);
  const QString path = QDir::current().absoluteFilePath(QString::fromUtf8("Teil 7 \xC3\xBC.nc"));
  WriteFile(path, "G1\r\n");
  const QByteArray editorBefore = editorBytes();
  QWidget* widget = form_->findChild<QWidget*>(target);
  QVERIFY(widget);
  if (auto* editor = qobject_cast<fnu::EditorField*>(widget)) widget = editor->viewport();

  QMimeData data;
  data.setUrls({QUrl(QStringLiteral("https://example.org/a.nc")), QUrl::fromLocalFile(path),
                QUrl::fromLocalFile(QStringLiteral("/tmp/other.nc"))});
  QVERIFY(Drop(widget, data));
  QCOMPARE(control<QLineEdit>("Text2")->text(), path);
  QCOMPARE(editorBytes(), editorBefore);
  QCOMPARE(control<QLineEdit>("Text3")->text(), QStringLiteral("1"));
}

void Form1Test::aDropWhileACommandRunsNamesTheFileAfterIt() {
  const QByteArray source = "G0 X1\r\nM30\r\n";
  WriteFile("part.nc", source);
  const QString dropped = QDir::current().absoluteFilePath(QStringLiteral("next.nc"));
  WriteFile(dropped, "G1\r\n");
  setFileName("part.nc");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dropped)});
  // While the renumber asks its question, the command still runs: a file is
  // dropped.
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    QVERIFY(Drop(control<QLineEdit>("Text2"), data));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  click("Command1");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(ReadFile("part.nc"), source);
  QCOMPARE(editorBytes(), source.chopped(2));
  // The drop is named once the command has ended.
  QCOMPARE(control<QLineEdit>("Text2")->text(), dropped);

  // Named, it is the file the next command works on.
  ModalBoxCatcher noBox(Unexpected);
  click("Command2");
  QCOMPARE(editorBytes(), source.chopped(2) + "\r\nG1");
}

void Form1Test::otherDragsAreLeftAlone() {
  // A web address is no file to number: nobody takes it, nothing changes.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/part.nc"))});
  const QByteArray editorBefore = editorBytes();
  QVERIFY(!Drop(control<QPushButton>("Command1"), web));
  QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("cnc.txt"));
  QCOMPARE(editorBytes(), editorBefore);

  // Nor is a folder.
  QMimeData folder;
  folder.setUrls({QUrl::fromLocalFile(QDir::currentPath())});
  QVERIFY(!Drop(control<fnu::EditorField>("Text1"), folder));
  QVERIFY(!Drop(control<QLineEdit>("Text2"), folder));
  QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("cnc.txt"));
  QCOMPARE(editorBytes(), editorBefore);

  // Dragged text is still text to insert.
  QMimeData text;
  text.setText(QStringLiteral("X9"));
  auto* field = control<QLineEdit>("Text4");
  field->clear();
  QVERIFY(Drop(field, text));
  QCOMPARE(field->text(), QStringLiteral("X9"));
  QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("cnc.txt"));
}

void Form1Test::emptyFileNameSaysHowToNameOne_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("Renumber") << "Command1";
  QTest::newRow("Load File") << "Command2";
  QTest::newRow("Save File") << "Command3";
}

void Form1Test::emptyFileNameSaysHowToNameOne() {
  QFETCH(QString, command);
  click("Command4");  // Reset empties the File field
  control<fnu::EditorField>("Text1")->setBytes("unsaved work");
  control<QLineEdit>("Text4")->setText(QStringLiteral("7"));
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  click(qPrintable(command));

  QCOMPARE(catcher.seen().size(), std::size_t{1});
  const ModalBoxCatcher::Seen& box = catcher.seen()[0];
  QCOMPARE(box.icon, QMessageBox::Critical);
  QVERIFY2(box.text.startsWith(QStringLiteral("No file is named in the File field.")),
           qPrintable(box.text));
  for (const char* way : {"Type", "Ctrl+O", "drop"}) {
    QVERIFY2(box.text.contains(QLatin1String(way)), way);
  }
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));
  QVERIFY(control<QLineEdit>("Text3")->text().isEmpty());  // not made "1"
  QCOMPARE(control<QLineEdit>("Text4")->text(), QStringLiteral("7"));
  QVERIFY(QDir::current().entryList(QDir::Files).isEmpty());  // nothing written
}

void Form1Test::lackOfMemoryIsSaidInWords() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer reserves address space that a limit would take away");
#endif
  // One line of 2 GiB, held in a sparse file, against a limit that leaves
  // the process 256 MiB more than it has mapped.
  QFile big(QStringLiteral("big.nc"));
  QVERIFY(big.open(QIODevice::WriteOnly));
  QVERIFY(big.resize(qint64{2} << 30));
  big.close();
  const std::optional<rlim_t> mapped = MappedBytes();
  if (!mapped) QSKIP("no /proc/self/status to size the limit by");
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
  const rlim_t limit = *mapped + (rlim_t{256} << 20);
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < limit) QSKIP("address space too tight");

  control<fnu::EditorField>("Text1")->setBytes("unsaved work");
  setFileName("big.nc");
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    setrlimit(RLIMIT_AS, &before);
    QTest::keyClick(box, Qt::Key_Return);
  });
  rlimit tight = before;
  tight.rlim_cur = limit;
  QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
  click("Command2");
  setrlimit(RLIMIT_AS, &before);

  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(
      catcher.seen()[0].text,
      QStringLiteral("Not enough memory to load \"big.nc\" (%1/big.nc).").arg(QDir::currentPath()));
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));
}

void Form1Test::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::newRow("Return on Renumber") << "Command1" << int(Qt::Key_Return);
  QTest::newRow("Return on Load File") << "Command2" << int(Qt::Key_Return);
  QTest::newRow("Return on Save File") << "Command3" << int(Qt::Key_Return);
  QTest::newRow("Return on Reset") << "Command4" << int(Qt::Key_Return);
  QTest::newRow("keypad Enter on Save File") << "Command3" << int(Qt::Key_Enter);
}

void Form1Test::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  WriteFile("cnc.txt", "G1\r\n");
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const char* name : {"Command1", "Command2", "Command3", "Command4"}) {
    spies.push_back(
        std::make_unique<QSignalSpy>(control<QPushButton>(name), &QPushButton::clicked));
  }
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  auto* pressed = control<QPushButton>(qPrintable(button));
  pressed->setFocus();
  const Qt::KeyboardModifiers modifiers =
      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  QTest::keyClick(pressed, Qt::Key(key), modifiers);

  const int index = button.back().digitValue() - 1;
  for (int i = 0; i < 4; ++i) QCOMPARE(spies[i]->count(), i == index ? 1 : 0);
  // Still no default button, so Enter elsewhere presses nothing.
  QVERIFY(!pressed->isDefault());
  control<QLineEdit>("Text3")->setFocus();
  QTest::keyClick(control<QLineEdit>("Text3"), Qt::Key_Return);
  for (int i = 0; i < 4; ++i) QCOMPARE(spies[i]->count(), i == index ? 1 : 0);
}

void Form1Test::keysNameAndSaveTheFile() {
  const QString tip = control<QLineEdit>("Text2")->toolTip();
  QVERIFY(tip.contains(QLatin1String("Ctrl+O")) && tip.contains(QLatin1String("drop")));

  const QString path = QDir::current().absoluteFilePath(QStringLiteral("part.nc"));
  WriteFile(path, "old\r\n");
  DialogCatcher<QFileDialog> chooser([&](QFileDialog* dialog) {
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(chooser.shown(), 1);
  QCOMPARE(control<QLineEdit>("Text2")->text(), path);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));

  // Ctrl+S is Save File, from whichever control has the focus.
  control<fnu::EditorField>("Text1")->setBytes("G1 X1\r\nM30");
  ModalBoxCatcher noBox(Unexpected);
  control<QLineEdit>("Text4")->setFocus();
  QTest::keyClick(control<QLineEdit>("Text4"), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(ReadFile(path), QByteArray("G1 X1\r\nM30\r\n"));

  // A dialog cancelled leaves the name.
  DialogCatcher<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
  QTest::keyClick(control<QLineEdit>("Text4"), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(control<QLineEdit>("Text2")->text(), path);
  QVERIFY(noBox.seen().empty());
}

void Form1Test::findAndGoToLine() {
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setBytes("G1 X1\r\nG1 X2\r\nG0 x1\r\nM30");
  editor->setFocus();
  const auto selection = [&] {
    return std::pair(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                     editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  };

  QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
  auto* find = form_->findChild<fnu::FindDialog*>(QStringLiteral("FindDialog"));
  QVERIFY(find && find->isVisible());
  QVERIFY(!find->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->isVisible());
  QTest::keyClicks(find->findChild<QLineEdit*>(QStringLiteral("findWhat")), "X1");
  find->findChild<QPushButton*>(QStringLiteral("findNext"))->click();
  QCOMPARE(selection(), std::pair(3L, 5L));
  QTest::keyClick(editor, Qt::Key_F3);  // any case: "x1" on line 3
  QCOMPARE(selection(), std::pair(17L, 19L));
  QTest::keyClick(editor, Qt::Key_F3);  // round to the start
  QCOMPARE(selection(), std::pair(3L, 5L));
  find->findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(true);
  QTest::keyClick(editor, Qt::Key_F3);
  QCOMPARE(selection(), std::pair(3L, 5L));

  auto* findWhat = find->findChild<QLineEdit*>(QStringLiteral("findWhat"));
  findWhat->setText(QStringLiteral("Z9"));
  QTest::keyClick(editor, Qt::Key_F3);
  QCOMPARE(find->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Not found"));
  QCOMPARE(selection(), std::pair(3L, 5L));

  DialogCatcher<QInputDialog> goTo([](QInputDialog* dialog) {
    dialog->setIntValue(4);
    dialog->accept();
  });
  QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier);
  QCOMPARE(goTo.shown(), 1);
  QCOMPARE(editor->currentLine(), 4);
  // Neither box moved or resized a control of the window.
  QCOMPARE(editor->geometry(), QRect(24, 88, 609, 281));
  QCOMPARE(editor->bytes(), std::string_view("G1 X1\r\nG1 X2\r\nG0 x1\r\nM30"));
}

void Form1Test::replaceAllChangesOnlyTheMatches_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("find");
  QTest::addColumn<QString>("with");
  QTest::addColumn<bool>("matchCase");
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<QString>("status");
  // A degree sign in Latin-1, a lone CR and a NUL between the matches.
  const QByteArray latin1 =
      Raw("G1 X1 (\xB0"
          "C)\rX1\0\r\nx1");
  const QByteArray utf8 =
      Raw("(50 \xC2\xB0"
          "C) \xC2\xB0");
  const QString degree = QString::fromUtf8("\xC2\xB0");
  QTest::newRow("Latin-1, lone CR and NUL kept") << latin1 << "X1"
                                                 << "X22" << true
                                                 << Raw("G1 X22 (\xB0"
                                                        "C)\rX22\0\r\nx1")
                                                 << "2 replaced";
  QTest::newRow("any case") << latin1 << "X1"
                            << "X22" << false
                            << Raw("G1 X22 (\xB0"
                                   "C)\rX22\0\r\nX22")
                            << "3 replaced";
  QTest::newRow("replacement holding the match")
      << Raw("X1 X1") << "X1"
      << "X1X1" << true << Raw("X1X1 X1X1") << "2 replaced";
  QTest::newRow("UTF-8 text") << utf8 << degree << "deg" << true << Raw("(50 degC) deg")
                              << "2 replaced";
  QTest::newRow("to nothing") << Raw("N10 G1\r\nN20 M30") << "N"
                              << "" << true << Raw("10 G1\r\n20 M30") << "2 replaced";
  QTest::newRow("euro sign into a Latin-1 text: refused")
      << latin1 << "X1" << QString::fromUtf8("\xE2\x82\xAC") << true << latin1
      << "This text cannot hold the replacement";
  QTest::newRow("no match") << Raw("G1") << "Q"
                            << "R" << true << Raw("G1") << "0 replaced";
}

void Form1Test::replaceAllChangesOnlyTheMatches() {
  QFETCH(QByteArray, text);
  QFETCH(QString, find);
  QFETCH(QString, with);
  QFETCH(bool, matchCase);
  QFETCH(QByteArray, expected);
  QFETCH(QString, status);
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setBytes(text.toStdString());
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
  auto* dialog = form_->findChild<fnu::FindDialog*>(QStringLiteral("FindDialog"));
  QVERIFY(dialog && dialog->isVisible());
  dialog->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(find);
  dialog->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(with);
  dialog->findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(matchCase);
  dialog->findChild<QPushButton*>(QStringLiteral("replaceAll"))->click();
  QCOMPARE(editorBytes(), expected);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("status"))->text(), status);

  // Saved as shown: the bytes between the matches reach the file unchanged.
  setFileName("out.nc");
  click("Command3");
  QCOMPARE(ReadFile("out.nc"), expected + "\r\n");
}

void Form1Test::replaceTakesOnlyASelectedMatch() {
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setBytes("X1 Y2 X1");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
  auto* dialog = form_->findChild<fnu::FindDialog*>(QStringLiteral("FindDialog"));
  dialog->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("X1"));
  dialog->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("Q"));
  auto* replace = dialog->findChild<QPushButton*>(QStringLiteral("replace"));

  // The caret alone is no match: the first click only finds one.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 4UL, 4L);
  replace->click();
  QCOMPARE(editorBytes(), QByteArray("X1 Y2 X1"));
  replace->click();
  QCOMPARE(editorBytes(), QByteArray("X1 Y2 Q"));
  replace->click();
  QCOMPARE(editorBytes(), QByteArray("Q Y2 Q"));
  replace->click();
  QCOMPARE(editorBytes(), QByteArray("Q Y2 Q"));
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("status"))->text(),
           QStringLiteral("Not found"));
}

void Form1Test::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("answered");  // the exit status, -1 when the window opens
  QTest::addColumn<QString>("file");  // "<usage error>" when refused
  QTest::newRow("nothing") << QStringList{} << -1 << "";
  QTest::newRow("a file") << QStringList{"part 1.nc"} << -1 << "part 1.nc";
  QTest::newRow("--help") << QStringList{"part.nc", "--help"} << 0 << "";
  QTest::newRow("-h") << QStringList{"-h"} << 0 << "";
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "";
  QTest::newRow("a file named like an option, after --")
      << QStringList{"--", "--help"} << -1 << "--help";
  QTest::newRow("unknown option") << QStringList{"--frobnicate"} << -1 << "<usage error>";
  QTest::newRow("two files") << QStringList{"a.nc", "b.nc"} << -1 << "<usage error>";
}

void Form1Test::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(int, answered);
  QFETCH(QString, file);
  CommandLine line(arguments);
  const std::optional<int> status = fnu::AnswerInformationOptions(line.argc(), line.argv());
  QCOMPARE(status.value_or(-1), answered);
  if (status) return;
  const std::optional<std::string> named = fnu::FileArgument(line.argc(), line.argv());
  QCOMPARE(named ? QString::fromStdString(*named) : QStringLiteral("<usage error>"), file);
}

void Form1Test::rulesMenuNumbersWithTheNcRules_data() {
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QByteArray>("numbered");  // empty: the run is refused
  QTest::addColumn<QString>("refusal");
  const QByteArray program = "%\r\nO1001\r\nN5 G0 X0\r\nIF [#1 EQ 1] GOTO 7\r\n\r\nN7 M30\r\n%\r\n";
  QTest::newRow("all off: the plain numbering")
      << QStringList() << program
      << QByteArray(
             "N1 %\r\nN11 O1001\r\nN21 N5 G0 X0\r\nN31 IF [#1 EQ 1] GOTO 7\r\nN41 \r\n"
             "N51 N7 M30\r\nN61 %\r\n")
      << QString();
  QTest::newRow("Fanuc set: the jump follows its block")
      << QStringList{"rule-fanuc-set"} << program
      << QByteArray("%\r\nO1001\r\nN1 G0 X0\r\nN11 IF [#1 EQ 1] GOTO 21\r\n\r\nN21 M30\r\n%\r\n")
      << QString();
  QTest::newRow("a jump to no block is refused")
      << QStringList{"rule-replace"} << QByteArray("N1 GOTO 9\r\nN2 M30\r\n") << QByteArray()
      << QStringLiteral("Line 1");
  // The start and increment fields do not apply: the control numbers every
  // block from 0 in steps of 1.
  QTest::newRow("Heidenhain: the leading integers renumbered")
      << QStringList{"dialect-heidenhain", "rule-replace"}
      << QByteArray("0 BEGIN PGM P MM\r\n5 L X+1 R0 FMAX\r\n9 END PGM P MM\r\n")
      << QByteArray("0 BEGIN PGM P MM\r\n1 L X+1 R0 FMAX\r\n2 END PGM P MM\r\n") << QString();
  QTest::newRow("Fanuc chosen: Okuma's G85 N10 is refused")
      << QStringList{"dialect-fanuc", "rule-replace"}
      << QByteArray("N10 G1 X1\r\nG85 N10 D2\r\nM30\r\n") << QByteArray()
      << QStringLiteral("Line 2 (G85 N10) names a block under Okuma OSP");
  QTest::newRow("the set, then all off again")
      << QStringList{"rule-fanuc-set", "rule-all-off"} << QByteArray("G0\r\n")
      << QByteArray("N1 G0\r\n") << QString();
}

void Form1Test::rulesMenuNumbersWithTheNcRules() {
  QFETCH(QStringList, rules);
  QFETCH(QByteArray, source);
  QFETCH(QByteArray, numbered);
  QFETCH(QString, refusal);
  WriteFile("part.nc", source);
  setFileName("part.nc");
  QTest::keyClicks(control<QLineEdit>("Text4"), "0");  // "10"
  control<fnu::EditorField>("Text1")->setBytes("unsaved work");
  for (const QString& rule : rules) control<QAction>(qPrintable(rule))->trigger();

  ModalBoxCatcher catcher([](QMessageBox* box) {
    if (box->icon() == QMessageBox::Question) {
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    } else {
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  click("Command1");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  if (numbered.isEmpty()) {
    QCOMPARE(catcher.seen()[0].icon, QMessageBox::Critical);
    QVERIFY2(catcher.seen()[0].text.contains(refusal), qPrintable(catcher.seen()[0].text));
    QCOMPARE(ReadFile("part.nc"), source);
    QCOMPARE(editorBytes(), QByteArray("unsaved work"));
  } else {
    QCOMPARE(catcher.seen()[0].text, QStringLiteral("Save these changes?"));
    QCOMPARE(ReadFile("part.nc"), numbered);
  }
}

void Form1Test::questionBoxHasRoomForItsTitle() {
  WriteFile("part.nc", "G1\r\n");
  setFileName("part.nc");
  int boxWidth = 0;
  int titleWidth = 0;
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    boxWidth = box->width();
    QFont bold = box->font();
    bold.setBold(true);
    titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
    QTest::keyClick(box, Qt::Key_Escape);
  });
  click("Command1");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(catcher.seen()[0].title, QStringLiteral("File Numeration"));
  // Beside the title, a window manager puts an icon and up to three buttons.
  QVERIFY2(boxWidth >= titleWidth + 4 * QFontMetrics(form_->font()).height() + 40,
           qPrintable(QStringLiteral("box %1, title %2").arg(boxWidth).arg(titleWidth)));
}

void Form1Test::captionsFitAnyDesktopFont_data() {
  QTest::addColumn<QFont>("font");
  QTest::newRow("DejaVu Sans 9") << QFont(QStringLiteral("DejaVu Sans"), 9);
  QTest::newRow("Cantarell 11") << QFont(QStringLiteral("Cantarell"), 11);
  QTest::newRow("DejaVu Sans 14") << QFont(QStringLiteral("DejaVu Sans"), 14);
  QFont pixels(QStringLiteral("DejaVu Sans"));
  pixels.setPixelSize(20);
  QTest::newRow("20 pixels") << pixels;
}

void Form1Test::captionsFitAnyDesktopFont() {
  QFETCH(QFont, font);
  const QFont before = QApplication::font();
  QApplication::setFont(font);
  fnu::Form1 form;
  QApplication::setFont(before);
  for (QWidget* control : form.centralWidget()->findChildren<QWidget*>()) {
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) caption = button->text();
    if (caption.isEmpty()) continue;
    const QFontMetrics metrics(control->font());
    QVERIFY2(
        metrics.horizontalAdvance(caption) < control->width() &&
            metrics.height() <= control->height(),
        qPrintable(control->objectName() + QStringLiteral(" at ") + control->font().toString()));
    // Shrunk only as far as needed: never to a size no one can read.
    QVERIFY(control->font().pointSizeF() >= 5 || control->font().pixelSize() >= 7);
  }
  // Typed text keeps its descenders: the line fits inside the field's frame.
  for (QLineEdit* field : form.centralWidget()->findChildren<QLineEdit*>()) {
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    QVERIFY2(QFontMetrics(field->font()).height() <= field->height() - 2 * frame,
             qPrintable(field->objectName() + QStringLiteral(" at ") + field->font().toString()));
  }
  // The places are the table's whatever the font.
  QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Label2"))->geometry(), QRect(232, 64, 97, 17));
  QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Command1"))->geometry(),
           QRect(336, 24, 105, 25));
}

void Form1Test::saveAsksBeforeReplacingAChangedFile_data() {
  QTest::addColumn<QString>("first");  // what the window did with p.nc before
  QTest::addColumn<int>("answer");     // to the question, when one comes
  QTest::newRow("loaded, No") << "Command2" << int(QMessageBox::No);
  QTest::newRow("loaded, Yes") << "Command2" << int(QMessageBox::Yes);
  QTest::newRow("renumbered and kept, No") << "Command1" << int(QMessageBox::No);
  QTest::newRow("saved, No") << "Command3" << int(QMessageBox::No);
  QTest::newRow("never loaded") << "" << int(QMessageBox::NoButton);
}

void Form1Test::saveAsksBeforeReplacingAChangedFile() {
  QFETCH(QString, first);
  QFETCH(int, answer);
  WriteFile("p.nc", "G0 X1\r\n");
  setFileName("p.nc");
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    const bool renumbering = box->text() == QLatin1String("Save these changes?");
    box->button(renumbering ? QMessageBox::No : QMessageBox::StandardButton(answer))->click();
  });
  if (!first.isEmpty()) click(first.toLatin1().constData());
  const std::size_t before = catcher.seen().size();
  const QByteArray changed = ReadFile("p.nc") + "M30 (new post)\r\n";
  WriteFile("p.nc", changed);

  QTest::keyClick(control<QLineEdit>("Text2"), Qt::Key_S, Qt::ControlModifier);
  const QByteArray saved = editorBytes() + "\r\n";
  if (answer == QMessageBox::NoButton) {
    QCOMPARE(catcher.seen().size(), before);
    QCOMPARE(ReadFile("p.nc"), saved);
    return;
  }
  QCOMPARE(catcher.seen().size(), before + 1);
  const ModalBoxCatcher::Seen& box = catcher.seen().back();
  QCOMPARE(box.title, QStringLiteral("File Numeration"));
  QVERIFY(box.text.contains(QLatin1String("\"p.nc\"")));
  QVERIFY(box.text.contains(QLatin1String("changed on disk since it was loaded")));
  QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(box.defaultButton, QMessageBox::No);
  QCOMPARE(ReadFile("p.nc"), answer == QMessageBox::Yes ? saved : changed);
}

void Form1Test::namesThatAreNotUtf8AreUsedAsBytes() {
  const std::string name = "D\xfcse.nc";  // Latin-1, not UTF-8
  {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    QVERIFY(file);
    std::fputs("G0 X1\n", file);
    std::fclose(file);
  }
  // Counted by the system's own listing: Qt's leaves out names it cannot decode.
  const auto fileCount = [] {
    int count = 0;
    DIR* folder = ::opendir(".");
    while (const dirent* entry = ::readdir(folder)) count += entry->d_type == DT_REG;
    ::closedir(folder);
    return count;
  };
  auto yes = std::make_unique<ModalBoxCatcher>(
      [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });

  // As the command line gives it.
  form_->setFileName(name);
  click("Command4");  // empties the fields, the name among them
  form_->setFileName(name);
  click("Command2");
  QCOMPARE(editorBytes(), QByteArray("G0 X1"));
  click("Command1");
  QCOMPARE(yes->seen().size(), std::size_t{1});
  click("Command3");
  QCOMPARE(fileCount(), 2);  // the file and Text.txt: no look-alike beside them
  QCOMPARE(editorBytes(), QByteArray("N1 G0 X1"));

  // As a drop gives it: the address's escapes are the name's bytes.
  setFileName("other.nc");
  QMimeData dropped;
  dropped.setUrls({QUrl::fromEncoded("file://" + QDir::currentPath().toUtf8() + "/D%FCse.nc")});
  QVERIFY(Drop(control<QLineEdit>("Text2"), dropped));
  click("Command2");
  QCOMPARE(editorBytes(), QByteArray("N1 G0 X1\r\nN1 G0 X1"));

  yes.reset();

  // Typed, the stand-in character cannot be written: a look-alike name.
  control<QLineEdit>("Text2")->setText(control<QLineEdit>("Text2")->text() + "x");
  ModalBoxCatcher refused([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  click("Command3");
  QCOMPARE(refused.seen().size(), std::size_t{1});
  QVERIFY(refused.seen()[0].text.contains(QLatin1String("cannot be used")));
  QCOMPARE(fileCount(), 2);
}

void Form1Test::focusComesBackAfterEveryBox() {
  WriteFile("p.nc", "G0 X1\r\n");
  setFileName("p.nc");
  ModalBoxCatcher boxes([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  DialogCatcher<QInputDialog> goTo([](QInputDialog* dialog) { dialog->reject(); });
  struct Case {
    const char* control;
    std::function<void()> openBox;
  };
  const Case cases[] = {
      {"Text3",
       [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier); }},
      {"Command1", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }},
      {"Text4",
       [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier); }},
      {"Command2",
       [&] {
         setFileName("no-such.nc");
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
       }},
      {"Text1",
       [&] {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
         auto* find = form_->findChild<fnu::FindDialog*>(QStringLiteral("FindDialog"));
         QTRY_VERIFY(find->isVisible());
         QTest::keyClick(find, Qt::Key_Escape);
       }},
  };
  DialogCatcher<QFileDialog> chooser([](QFileDialog* dialog) { dialog->reject(); });
  for (const Case& row : cases) {
    QWidget* had = form_->findChild<QWidget*>(QLatin1String(row.control));
    had->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), had);
    row.openBox();
    QTRY_COMPARE(QApplication::focusWidget(), had);
    QVERIFY(QApplication::activeWindow() == form_.get());
  }
  QCOMPARE(goTo.shown(), 1);
  QCOMPARE(boxes.seen().size(), std::size_t{2});  // the question and the failure
  QCOMPARE(chooser.shown(), 1);
}

void Form1Test::progressBoxWaitsForItsDelayAndCancelStopsTheWork() {
  // Work that ends itself once the window's thread has counted ten ticks:
  // the window's events go on meanwhile, and a box due only after an hour
  // is not shown.
  std::atomic<int> ticks{0};
  QTimer tick;
  connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(1);
  const auto untilTenTicks = [&](const fnu::Progress& progress) {
    for (std::uintmax_t done = 0; ticks < 10; ++done) {
      fnu::ReportProgress(progress, done, 0);
      std::this_thread::yield();
    }
  };
  DialogCatcher<QProgressDialog> cancel(
      [](QProgressDialog* box) { box->findChild<QPushButton*>()->click(); });
  fnu::BackgroundWork patient(form_.get(), std::chrono::hours(1));
  QVERIFY(!patient.run(QStringLiteral("Working"), untilTenTicks));
  QCOMPARE(cancel.shown(), 0);

  // Due at once, the box comes, and its Cancel stops work that would not end.
  fnu::BackgroundWork eager(form_.get(), std::chrono::milliseconds(0));
  const std::exception_ptr failure =
      eager.run(QStringLiteral("Working"), [](const fnu::Progress& progress) {
        for (std::uintmax_t done = 0;; ++done) {
          fnu::ReportProgress(progress, done, 0);
          std::this_thread::yield();
        }
      });
  QCOMPARE(cancel.shown(), 1);
  bool cancelled = false;
  try {
    std::rethrow_exception(failure);
  } catch (const fnu::Cancelled&) {
    cancelled = true;
  } catch (...) {
  }
  QVERIFY(cancelled);
  QVERIFY(!eager.busy());
}

// The flags of the mapping that starts at `at` in /proc/self/smaps; empty
// when none does.
QByteArray VmFlagsOfMappingAt(std::uintptr_t at) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return {};
  const QByteArray start = QByteArray::number(static_cast<qulonglong>(at), 16) + '-';
  bool inside = false;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    // A mapping's own line begins with its range; its fields with a name.
    if (line.left(line.indexOf(' ')).contains('-')) inside = line.startsWith(start);
    if (inside && line.startsWith("VmFlags:")) return line;
  }
  return {};
}

void Form1Test::largeBlocksAreOfferedHugePages() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer keeps its own operator new");
#endif
  auto big = std::make_unique<char[]>(std::size_t{4} << 20);
  const auto at = reinterpret_cast<std::uintptr_t>(big.get());
  QCOMPARE(at % (std::uintptr_t{1} << 21), std::uintptr_t{0});
  QVERIFY2(VmFlagsOfMappingAt(at).contains(" hg"), VmFlagsOfMappingAt(at).constData());
  // A freed block goes to the next large new with its pages, grown there.
  big[0] = 'x';
  big.reset();
  auto grown = std::make_unique_for_overwrite<char[]>(std::size_t{6} << 20);
  QCOMPARE(reinterpret_cast<std::uintptr_t>(grown.get()) % (std::uintptr_t{1} << 21),
           std::uintptr_t{0});
  QCOMPARE(grown[0], 'x');
  grown.reset();
  // A whole document's buffer is given back at once.
  auto huge = std::make_unique<char[]>(std::size_t{80} << 20);
  const auto hugeAt = reinterpret_cast<std::uintptr_t>(huge.get());
  huge.reset();
  QVERIFY(VmFlagsOfMappingAt(hugeAt).isEmpty());
  // Small blocks are malloc's, and go back to it.
  auto small = std::make_unique<char[]>(1000);
  QVERIFY(VmFlagsOfMappingAt(reinterpret_cast<std::uintptr_t>(small.get())).isEmpty());
}

void Form1Test::qtSeesNoArgumentAfterDoubleDash() {
  QByteArray words[] = {"file-numeration", "-style", "fusion", "--", "-reverse"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(),
                  words[3].data(), words[4].data(), nullptr};
  fnu::Arguments arguments(5, argv);
  QCOMPARE(arguments.qtCount(), 3);
  // Qt takes out its "-style fusion" and keeps the program's name.
  arguments.qtCount() = 1;
  const std::optional<std::string> file = fnu::FileArgument(arguments.count(), arguments.values());
  QCOMPARE(file.value_or("<usage error>"), std::string("-reverse"));
}

// What a kill in the middle of an in-place save leaves: the file and the
// old text in a backup named after the file's device and inode.
QString WriteInterruptedSave(const QByteArray& file, const QByteArray& backupText) {
  WriteFile("p.nc", file);
  struct stat status {};
  if (::stat("p.nc", &status) != 0) return {};
  // Its name records what it holds; recovery offers no other.
  const QString backup =
      QStringLiteral(".p.nc.%1-%2.%3-%4.a1b2c3d4.bak")
          .arg(status.st_dev)
          .arg(status.st_ino)
          .arg(backupText.size())
          .arg(fnu::ContentHash(backupText.data(), backupText.size()), 16, 16, QLatin1Char('0'));
  WriteFile(backup, backupText);
  return backup;
}

void Form1Test::backupOfAnInterruptedSaveIsOffered_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QByteArray>("loaded");  // what Load File then shows
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("backupStays");
  QTest::newRow("restore") << "&Restore" << QByteArray("G0 X1\r\nM30")
                           << QByteArray("G0 X1\r\nM30\r\n") << false;
  QTest::newRow("delete") << "&Delete Backup" << QByteArray("N1 G0 X1\r\nM3")
                          << QByteArray("N1 G0 X1\r\nM3") << false;
  QTest::newRow("cancel, the default")
      << "" << QByteArray("unsaved") << QByteArray("N1 G0 X1\r\nM3") << true;
}

void Form1Test::backupOfAnInterruptedSaveIsOffered() {
  QFETCH(QString, button);
  QFETCH(QByteArray, loaded);
  QFETCH(QByteArray, file);
  QFETCH(bool, backupStays);
  const QString backup = WriteInterruptedSave("N1 G0 X1\r\nM3", "G0 X1\r\nM30\r\n");
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    for (QAbstractButton* choice : box->buttons()) {
      if (!button.isEmpty() && choice->text() == button) return choice->click();
    }
    QTest::keyClick(box, Qt::Key_Return);
  });
  setFileName("p.nc");
  control<fnu::EditorField>("Text1")->setBytes("unsaved");
  click("Command2");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(catcher.seen()[0].title, QStringLiteral("File Numeration"));
  QVERIFY(catcher.seen()[0].text.contains(backup));
  QVERIFY(catcher.seen()[0].text.contains(QLatin1String("\"p.nc\"")));
  QCOMPARE(editorBytes(),
           button.isEmpty() ? QByteArray("unsaved") : QByteArray("unsaved\r\n") + loaded);
  QCOMPARE(ReadFile("p.nc"), file);
  QCOMPARE(QFile::exists(backup), backupStays);
}

void Form1Test::aNamedFileIsCheckedForAnInterruptedSaveAtOnce_data() {
  QTest::addColumn<bool>("dropped");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("found");
  QTest::newRow("named, stopped before it wrote")
      << false << QByteArray("G0 X1\r\nM30\r\n")
      << "the file still holds its old text whole, byte for byte the same as the backup.";
  QTest::newRow("dropped, half written")
      << true << QByteArray("N1 G0 X1\r\nM3")
      << "The file differs from the backup: it may hold part of the old text and part of the "
         "new.";
}

void Form1Test::aNamedFileIsCheckedForAnInterruptedSaveAtOnce() {
  QFETCH(bool, dropped);
  QFETCH(QByteArray, file);
  QFETCH(QString, found);
  const QString backup = WriteInterruptedSave(file, "G0 X1\r\nM30\r\n");
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  if (dropped) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("p.nc"))});
    QVERIFY(Drop(form_.get(), data));
  } else {
    form_->takeFileName("p.nc");
  }
  // No button is pressed: the box comes by itself.
  QTRY_COMPARE(catcher.seen().size(), std::size_t{1});
  const QString text = catcher.seen()[0].text;
  QVERIFY2(text.contains(found), qPrintable(text));
  QVERIFY(text.contains(QStringLiteral("The file: %1 bytes, last changed ").arg(file.size())));
  QVERIFY(text.contains(backup + QStringLiteral("\" holds the whole text from before that save: "
                                                "12 bytes, last changed ")));
  // Left as it was, and asked again by the next command.
  QCOMPARE(ReadFile("p.nc"), file);
  QVERIFY(QFile::exists(backup));
  click("Command2");
  QCOMPARE(catcher.seen().size(), std::size_t{2});
}

void Form1Test::keysTypedWhileACommandRunsAreKept() {
  WriteFile("part.nc", "G0 X1\r\n");
  setFileName("part.nc");
  // Typed while Renumber has its preview up and works on the fields, to
  // wherever the focus went when the buttons were turned off; the question
  // gets its own keys.
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    QWidget* focus = form_->focusWidget();
    QVERIFY(focus);
    QTest::keyClicks(focus, "ab");
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  // The click leaves the focus on the button, and Enter there would run
  // Renumber once more.
  click("Command1");
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(editorBytes(), QByteArray("ab\r\nG0 X1"));
  QCOMPARE(control<QLineEdit>("Text3")->text(), QStringLiteral("1"));
  QCOMPARE(ReadFile("part.nc"), QByteArray("G0 X1\r\n"));
}

void Form1Test::helpNamesTheKeysMarksColoursAndDialects() {
  control<fnu::EditorField>("Text1")->setFocus();
  QTest::keyClick(form_.get(), Qt::Key_F1);
  auto* help = form_->findChild<QDialog*>("help");
  QVERIFY(help && help->isVisible());
  const QString text = help->findChild<QTextBrowser*>("helpText")->toPlainText();
  for (const char* words : {"F1",
                            "Ctrl+click, F12",
                            "Alt+Left",
                            "F8, Shift+F8",
                            "Ctrl+F, F3",
                            "Ctrl+H",
                            "Ctrl+G",
                            "Ctrl+S",
                            "Ctrl+O",
                            "Red squiggle",
                            "orange box",
                            "blue box",
                            "Show Details...",
                            "comment",
                            "G code",
                            "Dialect",
                            "Auto",
                            "Fanuc Set",
                            "All Off",
                            "Siemens",
                            "Heidenhain"}) {
    QVERIFY2(text.contains(QLatin1String(words)), words);
  }
  // The editor stays usable beside it.
  QVERIFY(!help->isModal());
}

void Form1Test::germanIsLoadedAndOtherLanguagesStayEnglish() {
  form_.reset();
  QVERIFY(!fnu::InstallTranslations(QLocale(QLocale::French, QLocale::France)));
  form_ = std::make_unique<fnu::Form1>();
  QCOMPARE(control<QPushButton>("Command1")->text(), QStringLiteral("Renumber"));
  form_.reset();

  // A country without a translation of its own takes its language's.
  QVERIFY(fnu::InstallTranslations(QLocale(QLocale::German, QLocale::Austria)));
  form_ = std::make_unique<fnu::Form1>();
  form_->show();
  QCOMPARE(form_->windowTitle(), QStringLiteral("Satznummerierung für NC-Dateien"));
  QCOMPARE(control<QPushButton>("Command1")->text(), QStringLiteral("Nummerieren"));
  QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("Startnummer"));
  // The rules' entries, whose names the core gives as command-line options.
  QCOMPARE(form_->findChild<QAction*>("rule-keep-referenced")->text(),
           QStringLiteral("Angesprungene behalten"));
  // Qt's own words and the core's failure, composed in the window.
  QMessageBox question(QMessageBox::Question, QString(), QString(),
                       QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  setFileName("missing.nc");
  click("Command2");
  fnu::RemoveTranslations();
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  QCOMPARE(catcher.seen()[0].text,
           QStringLiteral("\"missing.nc\" (%1) kann nicht zum Lesen geöffnet werden: Datei oder "
                          "Verzeichnis nicht gefunden")
               .arg(QDir::current().absoluteFilePath("missing.nc")));
}

void Form1Test::germanRefusalsSayTheProgramsProblemsInGerman() {
  form_.reset();
  QVERIFY(fnu::InstallTranslations(QLocale(QLocale::German, QLocale::Germany)));
  form_ = std::make_unique<fnu::Form1>();
  form_->show();
  WriteFile("part.nc", "N10 G0 X0\r\nN20 G1 X1\r\nGOTO #2\r\nM30\r\n");
  setFileName("part.nc");
  control<QAction>("rule-replace")->trigger();
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  click("Command1");
  fnu::RemoveTranslations();
  QCOMPARE(catcher.seen().size(), std::size_t{1});
  const QString& text = catcher.seen()[0].text;
  QVERIFY2(text.contains(QStringLiteral("Zeile 3 (GOTO #2) springt zu einer Satznummer, die erst "
                                        "beim Lauf des Programms berechnet wird.")),
           qPrintable(text));
}

void Form1Test::x11IsPreferredOnWaylandUnlessTheUserChose_data() {
  QTest::addColumn<QByteArray>("wayland");
  QTest::addColumn<QByteArray>("display");
  QTest::addColumn<QByteArray>("platform");  // as set before
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QByteArray>("chosen");  // as set after; empty: unset
  QTest::newRow("Wayland with XWayland") << QByteArray("wayland-0") << QByteArray(":0")
                                         << QByteArray() << QStringList() << QByteArray("xcb");
  QTest::newRow("Wayland alone") << QByteArray("wayland-0") << QByteArray() << QByteArray()
                                 << QStringList() << QByteArray();
  QTest::newRow("X11 alone") << QByteArray() << QByteArray(":0") << QByteArray() << QStringList()
                             << QByteArray();
  QTest::newRow("the user's QT_QPA_PLATFORM")
      << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland") << QStringList()
      << QByteArray("wayland");
  QTest::newRow("the user's -platform")
      << QByteArray("wayland-0") << QByteArray(":0") << QByteArray()
      << QStringList{"-platform", "wayland"} << QByteArray();
  QTest::newRow("-platform as a file name after --")
      << QByteArray("wayland-0") << QByteArray(":0") << QByteArray()
      << QStringList{"--", "-platform"} << QByteArray("xcb");
}

void Form1Test::x11IsPreferredOnWaylandUnlessTheUserChose() {
  QFETCH(QByteArray, wayland);
  QFETCH(QByteArray, display);
  QFETCH(QByteArray, platform);
  QFETCH(QStringList, arguments);
  QFETCH(QByteArray, chosen);
  const char* names[] = {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"};
  QByteArray saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = qgetenv(names[i]);
  const QByteArray values[] = {wayland, display, platform};
  for (int i = 0; i < 3; ++i) {
    if (values[i].isEmpty())
      qunsetenv(names[i]);
    else
      qputenv(names[i], values[i]);
  }
  CommandLine line(arguments);
  fnu::PreferX11OnWayland(line.argc(), line.argv());
  const QByteArray after = qgetenv("QT_QPA_PLATFORM");
  for (int i = 0; i < 3; ++i) {
    if (saved[i].isNull())
      qunsetenv(names[i]);
    else
      qputenv(names[i], saved[i]);
  }
  QCOMPARE(after, chosen);
}

void Form1Test::aSaveRefusedAfterThePreviewPutsTheEditorTextBack() {
  WriteFile("part.nc", "G0 X1\r\n");
  setFileName("part.nc");
  control<QLineEdit>("Text3")->clear();
  control<fnu::EditorField>("Text1")->setBytes("unsaved work");
  ModalBoxCatcher catcher([](QMessageBox* box) {
    if (box->icon() != QMessageBox::Question) return QTest::keyClick(box, Qt::Key_Return);
    // Another program changes the file while the question is open.
    WriteFile("part.nc", "G0 X1\r\nM30\r\n");
    box->button(QMessageBox::Yes)->click();
  });
  click("Command1");
  QCOMPARE(catcher.seen().size(), std::size_t{2});
  QVERIFY(catcher.seen()[1].text.contains(QLatin1String("changed on disk since it was numbered")));
  QCOMPARE(ReadFile("part.nc"), QByteArray("G0 X1\r\nM30\r\n"));
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));
  QVERIFY(control<QLineEdit>("Text3")->text().isEmpty());
}

void Form1Test::questionBoxCoversLeastOfTheEditor_data() {
  QTest::addColumn<QSize>("box");
  QTest::addColumn<QRect>("field");
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QRect>("status");  // the status line under the field
  QTest::addColumn<QPoint>("corner");
  // The editor of a window at the top centre of a wide screen: beside it.
  QTest::newRow("room on the right") << QSize(300, 120) << QRect(630, 90, 609, 281)
                                     << QRect(0, 0, 1920, 1080) << QRect() << QPoint(1247, 90);
  // Too narrow on either side: below, centred under the field.
  QTest::newRow("room below only") << QSize(300, 120) << QRect(95, 90, 609, 281)
                                   << QRect(0, 0, 800, 600) << QRect() << QPoint(249, 379);
  // Nowhere free: above covers 90 rows of the field, below 130, beside 150.
  QTest::newRow("a small screen") << QSize(300, 150) << QRect(0, 60, 640, 400)
                                  << QRect(0, 0, 640, 480) << QRect() << QPoint(169, 0);
  // Below the status line (rows 371 to 390), not over it.
  QTest::newRow("room below the status line")
      << QSize(300, 120) << QRect(95, 90, 609, 281) << QRect(0, 0, 800, 600)
      << QRect(95, 371, 609, 20) << QPoint(249, 399);
  // No room under it: above the field, over 30 of its rows, rather than
  // beside it (over 205 columns) or on the status line.
  QTest::newRow("no room below the status line")
      << QSize(300, 120) << QRect(95, 90, 609, 281) << QRect(0, 0, 800, 500)
      << QRect(95, 371, 609, 20) << QPoint(249, 0);
}

void Form1Test::questionBoxCoversLeastOfTheEditor() {
  QFETCH(QSize, box);
  QFETCH(QRect, field);
  QFETCH(QRect, screen);
  QFETCH(QRect, status);
  QFETCH(QPoint, corner);
  QCOMPARE(fnu::LeastCoveringPlace(box, field, screen, status), corner);
}

namespace {

// The first line on screen and how many the editor shows.
std::pair<long, long> LinesInView(fnu::EditorField* editor) {
  return {editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE),
          editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)};
}

// Where a line of the editor stands on the screen.
QRect LineOnScreen(fnu::EditorField* editor, long line) {
  const long position = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const int y = static_cast<int>(
      editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
  const int height =
      static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
  return QRect(editor->viewport()->mapToGlobal(QPoint(0, y)),
               QSize(editor->viewport()->width(), height));
}

}  // namespace

void Form1Test::questionShowsTheChangesBehindIt() {
  // A lathe program whose roughing cycle (line 44) and finishing pass (line
  // 87) lie below the editor's first screen.
  QByteArrayList lines{"%", "O1234", "N10 T0101"};
  for (int i = 0; i < 40; ++i) lines << "G1 X" + QByteArray::number(i);
  lines << "N40 G71 P45 Q60 U0.4 F0.2"
        << "N45 G0 X20."
        << "N60 X50.";
  for (int i = 0; i < 40; ++i) lines << "G1 Z" + QByteArray::number(i);
  lines << "N70 G70 P45 Q60"
        << "N80 M30"
        << "%";
  const QByteArray source = lines.join("\r\n") + "\r\n";
  WriteFile("part.nc", source);
  setFileName("part.nc");
  control<QAction>("rule-fanuc-set")->trigger();
  auto* editor = control<fnu::EditorField>("Text1");
  const QRect field(editor->mapToGlobal(QPoint(0, 0)), editor->size());

  QRect placed;
  std::pair<long, long> asked;
  QStringList entries;
  std::pair<long, long> chosen;
  bool listHadFocus = false;
  bool chosenLineClear = false;
  ModalBoxCatcher catcher([&](QMessageBox* box) {
    placed = box->frameGeometry();
    asked = LinesInView(editor);
    auto* list = box->findChild<QListWidget*>(QStringLiteral("changes"));
    QVERIFY(list && !list->isVisible());
    QAbstractButton* details = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == QMessageBox::ActionRole) details = button;
    }
    QVERIFY(details);
    details->click();
    QVERIFY(list->isVisible());
    QTRY_VERIFY(list->hasFocus());
    listHadFocus = true;
    for (int row = 0; row < list->count(); ++row) entries << list->item(row)->text();
    // The third entry is the finishing pass, far below the first change.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    chosen = LinesInView(editor);
    chosenLineClear = !LineOnScreen(editor, 86).intersects(box->frameGeometry());
    QTest::keyClick(list, Qt::Key_Return);  // still No, the default
  });
  click("Command1");

  QCOMPARE(catcher.seen().size(), std::size_t{1});
  const ModalBoxCatcher::Seen& box = catcher.seen()[0];
  QCOMPARE(box.title, QStringLiteral("File Numeration"));
  QCOMPARE(box.text, QStringLiteral("Save these changes?"));
  QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(box.defaultButton, QMessageBox::No);
  QCOMPARE(ReadFile("part.nc"), source);
  // There is room below the window for the box: none of the editor is hidden.
  QVERIFY2(!placed.intersects(field), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                     .arg(placed.x())
                                                     .arg(placed.y())
                                                     .arg(placed.width())
                                                     .arg(placed.height())));
  // Line 44, the first change, was in view as the question opened.
  QVERIFY2(asked.first <= 43 && 43 < asked.first + asked.second,
           qPrintable(QString::number(asked.first)));
  QCOMPARE(entries.size(), 4);
  QVERIFY(entries[0].startsWith(QLatin1String("Line 44: ")));
  QVERIFY(entries[2].startsWith(QLatin1String("Line 87: ")));
  QVERIFY(listHadFocus);
  QVERIFY2(chosen.first <= 86 && 86 < chosen.first + chosen.second,
           qPrintable(QString::number(chosen.first)));
  QVERIFY(chosenLineClear);
}

void Form1Test::statusLineSaysHowTheTextIsRead_data() {
  QTest::addColumn<QByteArray>("text");  // empty: the instructions
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<QString>("status");
  QTest::newRow("the instructions, nothing chosen")
      << QByteArray() << QStringList()
      << "Dialect: Auto  \u00b7  Lathe or mill: Auto  \u00b7  Rules: plain numbering";
  QTest::newRow("a Fanuc lathe program under the Fanuc set")
      << QByteArray(
             "%\r\nO1234\r\nN10 T0101\r\nN20 G71 P30 Q40 U0.4\r\nN30 G0 X20.\r\n"
             "N40 X50.\r\nN50 M30\r\n%\r\n")
      << QStringList{"rule-fanuc-set"}
      << "Fanuc (detected)  \u00b7  Lathe (detected)  \u00b7  Rules: Fanuc Set";
  QTest::newRow("a Siemens program told by its header")
      << QByteArray("%_N_PART_MPF\r\nN10 G1 X1\r\nGOTOF ENDE\r\nENDE:\r\nM30\r\n") << QStringList()
      << "Siemens Sinumerik (detected)  \u00b7  Lathe or mill: Auto  \u00b7  Rules: plain "
         "numbering";
  QTest::newRow("an unnumbered conversational program")
      << QByteArray(
             "BEGIN PGM P MM\r\nL X+0 Y+0 R0 FMAX\r\nL X+10 Y+0 R0 FMAX\r\n"
             "L X+20 Y+0 R0 FMAX\r\nEND PGM P MM\r\n")
      << QStringList()
      << "Heidenhain (detected)  \u00b7  Lathe or mill: Auto  \u00b7  Rules: plain numbering";
  QTest::newRow("the control and the machine chosen")
      << QByteArray("G1 X1\r\n") << QStringList{"dialect-okuma", "rule-mill", "rule-replace"}
      << "Okuma OSP  \u00b7  Mill  \u00b7  Rules: Replace";
  QTest::newRow("the set and one rule more")
      << QByteArray("G1 X1\r\n") << QStringList{"rule-fanuc-set", "rule-keep-referenced"}
      << "Fanuc (detected)  \u00b7  Lathe or mill: Auto  \u00b7  Rules: Skip blank, Skip "
         "comments, Skip program lines, Replace, After slash, Keep referenced, Up to N99999, "
         "then wrap";
}

void Form1Test::statusLineSaysHowTheTextIsRead() {
  QFETCH(QByteArray, text);
  QFETCH(QStringList, rules);
  QFETCH(QString, status);
  if (!text.isEmpty()) control<fnu::EditorField>("Text1")->setBytes(text.toStdString());
  for (const QString& rule : rules) control<QAction>(qPrintable(rule))->trigger();
  auto* line = control<fnu::StatusLine>("StatusLine");
  QTRY_COMPARE(line->whole(), status);
  QVERIFY(line->isVisible());
  // Under the editor, inside the window's described client area.
  QCOMPARE(line->geometry(), QRect(24, 370, 609, 20));
  QVERIFY(QFontMetrics(line->font()).horizontalAdvance(line->text()) < line->width());

  // The controls as one choice, the one in use ticked.
  QActionGroup* dialects = control<QAction>("dialect-okuma")->actionGroup();
  QVERIFY(dialects && dialects->isExclusive());
  QVERIFY(dialects->actions().contains(control<QAction>("dialect-auto")));
  QCOMPARE(dialects->checkedAction()->objectName(), rules.contains(QLatin1String("dialect-okuma"))
                                                        ? QStringLiteral("dialect-okuma")
                                                        : QStringLiteral("dialect-auto"));
}

void Form1Test::rulesAndFolderAreRememberedBetweenRuns() {
  for (const char* rule : {"rule-fanuc-set", "dialect-heidenhain", "rule-lathe"}) {
    control<QAction>(rule)->trigger();
  }
  QDir().mkdir(QStringLiteral("programs"));
  const QString program = QDir::current().absoluteFilePath(QStringLiteral("programs/PART.MPF"));
  WriteFile(program, "G1 X1\r\n");
  QStringList filters;
  DialogCatcher<QFileDialog> choose([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    dialog->selectFile(program);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  form_->findChild<QAction*>(QStringLiteral("chooseFile"))->trigger();
  QCOMPARE(control<QLineEdit>("Text2")->text(), program);
  // Kept as chosen, before the window closes.
  QTRY_VERIFY(fnu::WindowSettings::rules().contains(QLatin1String("dialect-heidenhain")));
  form_->close();

  // The next run: the same choices, said on screen.
  form_ = std::make_unique<fnu::Form1>();
  form_->show();
  for (const char* rule : {"rule-replace", "rule-skip-blank", "dialect-heidenhain", "rule-lathe"}) {
    QVERIFY2(control<QAction>(rule)->isChecked(), rule);
  }
  QVERIFY(!control<QAction>("dialect-auto")->isChecked());
  QCOMPARE(control<fnu::StatusLine>("StatusLine")->whole(),
           QStringLiteral("Heidenhain  \u00b7  Lathe  \u00b7  Rules: Fanuc Set"));
  // Kept in the tests' own store, not the user's.
  const QSettings store(QStringLiteral("file-numeration"), QStringLiteral("file-numeration"));
  QVERIFY2(store.fileName().startsWith(QDir::tempPath()), qPrintable(store.fileName()));

  // The dialog offers every control's programs, and opens where the last
  // file was chosen, also once Reset has emptied the File field.
  for (const char* extension :
       {"*.nc", "*.ngc", "*.tap", "*.cnc", "*.mpf", "*.spf", "*.h", "*.i", "*.lib", "*.min",
        "*.sub", "*.ssb", "*.sdf", "*.pim", "*.pit", "*.MIN", "*.MPF", "*.H"}) {
    QVERIFY2(filters.value(0)
                 .split(QRegularExpression(QStringLiteral("[ ()]")))
                 .contains(QLatin1String(extension)),
             extension);
  }
  QCOMPARE(filters.last(), QStringLiteral("All files (*)"));
  click("Command4");
  QString opened;
  DialogCatcher<QFileDialog> look([&](QFileDialog* dialog) {
    opened = dialog->directory().absolutePath();
    dialog->reject();
  });
  form_->findChild<QAction*>(QStringLiteral("chooseFile"))->trigger();
  QCOMPARE(opened, QFileInfo(program).absolutePath());
}

// A run killed or cut off by a logout never closes its window: each choice
// is on disk as soon as it is made, the Fanuc Set with the entries it
// checks. Closing then writes nothing, so that a choice another run made
// meanwhile stays.
void Form1Test::rulesAreKeptAsTheyAreChosen() {
  const QString file =
      QSettings(QStringLiteral("file-numeration"), QStringLiteral("file-numeration")).fileName();
  const auto onDisk = [&] {
    QFile store(file);
    return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
  };
  control<QAction>("rule-mill")->trigger();
  control<QAction>("dialect-heidenhain")->trigger();
  QTRY_COMPARE(fnu::WindowSettings::rules(), (QStringList{"rule-mill", "dialect-heidenhain"}));
  QVERIFY(onDisk().contains("dialect-heidenhain"));
  control<QAction>("rule-fanuc-set")->trigger();
  QTRY_VERIFY(onDisk().contains("rule-skip-blank"));
  control<QAction>("dialect-auto")->trigger();
  QTRY_VERIFY(!onDisk().contains("dialect-heidenhain"));

  fnu::WindowSettings::setRules({QStringLiteral("rule-lathe")});  // another run
  form_->close();
  QCOMPARE(fnu::WindowSettings::rules(), QStringList{QStringLiteral("rule-lathe")});
}

void Form1Test::refusalNamesEveryProblemInTheMenusWords_data() {
  QTest::addColumn<QStringList>("rules");
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QStringList>("said");
  QTest::addColumn<int>("line");  // the first at fault; 0: none
  QByteArrayList doubled{"%", "O1001", "N10 G0 X0", "IF [#1 EQ 1] GOTO 45", "N20 G1 X1", "GOTO #2"};
  while (doubled.size() < 31) doubled << "G1 X" + QByteArray::number(doubled.size());
  doubled[17] = doubled[24] = doubled[28] = "N45 G1 X1";
  doubled << "GOTO 77"
          << "M30"
          << "%";
  QTest::newRow("every jump that cannot be followed")
      << QStringList{"rule-replace"} << doubled.join("\r\n") + "\r\n"
      << QStringList{"Line 4 names block N45, which lines 18, 25 and 29 all carry.",
                     "Line 6 (GOTO #2) jumps to a block number computed while the program runs.",
                     "Line 32 names block N77, which no line carries.",
                     "Rules \u2192 Keep referenced keeps the numbers such jumps name."}
      << 4;
  QTest::newRow("lathe or mill") << QStringList{"rule-replace"}
                                 << QByteArray("G73 P10 Q20\r\nN10 G1\r\nN20 G1\r\nM30\r\n")
                                 << QStringList{"Choose Rules \u2192 Lathe or Rules \u2192 Mill"}
                                 << 1;
  QTest::newRow("signs of two controls")
      << QStringList{"rule-replace"} << QByteArray("N10 G1\r\nGOTOF N10\r\n$GOTO N10\r\nM30\r\n")
      << QStringList{"Rules \u2192 Dialect: Siemens Sinumerik or ISG / Beckhoff."} << 0;
  QTest::newRow("one number per block")
      << QStringList{"dialect-linuxcnc"} << QByteArray("G0 X1\r\nN2 G1 X2\r\nM2\r\n")
      << QStringList{"Line 2 already has a block number and LinuxCNC reads one number per block.",
                     "Choose Rules \u2192 Replace"}
      << 2;
}

void Form1Test::refusalNamesEveryProblemInTheMenusWords() {
  QFETCH(QStringList, rules);
  QFETCH(QByteArray, source);
  QFETCH(QStringList, said);
  QFETCH(int, line);
  WriteFile("part.nc", source);
  setFileName("part.nc");
  for (const QString& rule : rules) control<QAction>(qPrintable(rule))->trigger();
  ModalBoxCatcher catcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  click("Command2");  // below the instructions
  auto* editor = control<fnu::EditorField>("Text1");
  QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL), 0L);
  control<QPushButton>("Command1")->setFocus();
  click("Command1");

  QCOMPARE(catcher.seen().size(), std::size_t{1});
  const QString& text = catcher.seen()[0].text;
  for (const QString& words : said) QVERIFY2(text.contains(words), qPrintable(text));
  QVERIFY2(!text.contains(QLatin1String("--")), qPrintable(text));
  if (line == 0) {
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL), 0L);
    return;
  }
  // The instructions' 21 lines and the empty line Load File leaves between.
  QCOMPARE(editor->currentLine(), 22 + line);
  QTRY_COMPARE(QApplication::focusWidget(), editor);
  // In view, too: the field's map of its lines outlived the refused run.
  const auto [first, shown] = LinesInView(editor);
  QVERIFY2(first <= 21 + line && 21 + line < first + shown, qPrintable(QString::number(first)));
  QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL) > 0);
  // The numbers go with the text they number.
  editor->setBytes("G1");
  QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL), 0L);
}

void Form1Test::loadShowsTheStartOfWhatItLoaded() {
  QByteArrayList lines;
  for (int i = 1; i <= 300; ++i) lines << "G1 X" + QByteArray::number(i);
  WriteFile("part.nc", lines.join("\r\n") + "\r\n");
  setFileName("part.nc");
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setCursorPosition(3, 0);
  click("Command2");
  // Below the instructions and the empty line that parts them.
  QCOMPARE(editor->currentLine(), 23);
  QCOMPARE(LinesInView(editor).first, 22L);
  QCOMPARE(editor->text(22), QStringLiteral("G1 X1\r\n"));
}

void Form1Test::loadStoppedAfterItsFirstPieceLeavesTheEditorAsItWas_data() {
  QTest::addColumn<bool>("cancelled");  // else the third read fails
  QTest::newRow("a read fails") << false;
  QTest::newRow("cancelled") << true;
}

// The file is read a megabyte at a time and shown in pieces of about as
// much: by its third read, a piece is in the editor. Cut at a line end, it
// would look whole, and the next Save File would write it over the file.
void Form1Test::loadStoppedAfterItsFirstPieceLeavesTheEditorAsItWas() {
  QFETCH(bool, cancelled);
  QByteArray lines;
  while (lines.size() < (4 << 20)) lines += "G1 X1\r\n";
  WriteFile("big.nc", lines);
  setFileName("big.nc");
  auto* editor = control<fnu::EditorField>("Text1");
  editor->setBytes("unsaved work");
  // The third read waits until the progress box is up; what the editor
  // shows then is what the load had added.
  std::atomic<bool> boxShown{false};
  std::size_t shownMeanwhile = 0;
  DialogCatcher<QProgressDialog> progressBox([&](QProgressDialog* box) {
    if (boxShown.exchange(true)) return;
    shownMeanwhile = editor->bytes().size();
    if (cancelled) box->findChild<QPushButton*>()->click();
  });
  ModalBoxCatcher boxes([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  {
    fnu::test::SystemCallFaults faults;
    int reads = 0;
    faults.beforeEachCall([&](int, const fnu::test::CallRecord& call) {
      if (call.call != "read" || ++reads != 3) return;
      for (int waited = 0; !boxShown && waited < 10000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    if (!cancelled) faults.failNthOf("read", 3, EIO);
    click("Command2");
  }
  QVERIFY2(shownMeanwhile > std::size_t{1} << 20, qPrintable(QString::number(shownMeanwhile)));
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));
  QCOMPARE(boxes.seen().size(), cancelled ? std::size_t{0} : std::size_t{1});
  if (!cancelled) QVERIFY(boxes.seen()[0].text.contains(QLatin1String("Input/output error")));
  editor->undo();  // nothing of the load is left to undo either
  QCOMPARE(editorBytes(), QByteArray("unsaved work"));
}

int main(int argc, char* argv[]) { return fnu::test::RunWindowTest<Form1Test>(argc, argv); }

#include "form1_test.moc"
