#include "window/form1.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "commands/file_commands.h"
#include "editor/editor_text.h"
#include "window/background_work.h"
#include "window/box_sizing.h"
#include "window/caption_fit.h"
#include "window/change_marks.h"
#include "window/cursors.h"
#include "window/document_text.h"
#include "window/drops.h"
#include "window/editor_preview.h"
#include "window/failure_message.h"
#include "window/field_adapter.h"
#include "window/file_filter.h"
#include "window/focus_return.h"
#include "window/held_keys.h"
#include "window/help_box.h"
#include "window/instructions.h"
#include "window/line_at_fault.h"
#include "window/long_replace.h"
#include "window/name_bytes.h"
#include "window/nc_lexer.h"
#include "window/piece_feeder.h"
#include "window/placement.h"
#include "window/preview_question.h"
#include "window/program_view.h"
#include "window/recovery_box.h"
#include "window/rules_menu.h"
#include "window/search_dialogs.h"
#include "window/status_line.h"
#include "window/twips.h"
#include "window/window_settings.h"

namespace fnu {

namespace {

constexpr int kClientWidth = 9855;
constexpr int kClientHeight = 5865;
constexpr int kTopMargin = 10;

void Place(QWidget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                      TwipsToPixels(height));
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // "File" reaches over the left end of the file-name field; clicks there
  // belong to the field.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The core's question, for the translators' tools: askQuestion translates
// whatever the core asks.
[[maybe_unused]] constexpr const char* kQuestionTexts[] = {
    QT_TRANSLATE_NOOP("fnu::Form1", "File Numeration"),
    QT_TRANSLATE_NOOP("fnu::Form1", "Save these changes?")};

// Puts the caret on `line` (from 0) and that line at the top of the field:
// what was just loaded shows from its start.
void ShowFrom(EditorField* editor, int line) {
  editor->goToLine(line + 1);
  editor->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE,
                        editor->SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, line));
}

bool IsCancelled(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr("File Numeration Utility"));
  QIcon icon;
  for (const int size : {256, 128, 64, 48}) {
    icon.addFile(QStringLiteral(":/icons/file-numeration-%1.png").arg(size), QSize(size, size));
  }
  icon.addFile(QStringLiteral(":/icons/file-numeration-32.xpm"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/file-numeration-16.xpm"), QSize(16, 16));
  setWindowIcon(icon);

  work_ = new BackgroundWork(this);
  held_ = new HeldKeys(this);
  createMenu();
  createControls();
  createShortcuts();
  fitCaptions();
  createStatusLine();
  resize(TwipsToPixels(kClientWidth),
         TwipsToPixels(kClientHeight) + menuBar()->sizeHint().height());
  text1_->setFocus();
  new TopCentrePlacement(this, TwipsToPixels(kTopMargin));
}

Form1::~Form1() = default;

void Form1::createMenu() {
  // Exit stays the menu bar's first command; the rules follow it.
  QAction* exitAction = menuBar()->addAction(tr("&Exit"));
  exitAction->setObjectName(QStringLiteral("Exit"));
  connect(exitAction, &QAction::triggered, this, &QWidget::close);
  rules_ = new RulesMenu(this);
  // What the user chose when the program last ended; kept by closeEvent.
  rules_->choose(WindowSettings::rules());
  menuBar()->addMenu(rules_);
  createHelpMenu();
}

void Form1::createHelpMenu() {
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("Help"));
  QAction* keys = help->addAction(tr("&Keys, Marks and Colours"));
  keys->setObjectName(QStringLiteral("helpKeys"));
  keys->setShortcut(QKeySequence(Qt::Key_F1));
  keys->setShortcutContext(Qt::WindowShortcut);
  connect(keys, &QAction::triggered, this, [this] {
    if (!help_) {
      help_ =
          new HelpBox([this](NcWordKind kind) { return program_->lexer()->colour(kind); }, this);
    }
    help_->open();
  });
}

void Form1::createStatusLine() {
  status_ = new StatusLine(centralWidget());
  Place(status_, "StatusLine", 360, 5550, 9135, 300);
  // A pixel of air under the descenders: the line ends at the window's edge.
  FitCaption(status_, QStringLiteral("Ag"), status_->size() - QSize(0, 4));
  const auto tell = [this] {
    status_->showReading(program_->facts(), program_->showsProgram(), rules_->rules(),
                         rules_->rulesInUse());
  };
  connect(program_, &ProgramView::looked, this, tell);
  tell();
}

void Form1::createControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  createEditor(client);
  createFileField(client);
  createButtons(client);
  createNumberFields(client);
  // Labels under the fields they touch, whatever the order of creation.
  for (QLabel* label : client->findChildren<QLabel*>()) label->lower();
  orderTabs();
  fields_ = std::make_unique<FieldAdapter>(text1_, text2_, text3_, text4_);
  acceptFileDrops();
}

void Form1::createEditor(QWidget* client) {
  text1_ = new EditorField(client);
  Place(text1_, "Text1", 360, 1320, 9135, 4215);
  program_ = new ProgramView(text1_);
  program_->setRulesSource([this] { return rules_ ? rules_->rules() : NumberingRules{}; });
  // A dialect or machine chosen in the menu changes how the text reads;
  // queued, so that the menu has settled its entries first.
  connect(rules_, &QMenu::triggered, program_, &ProgramView::refresh, Qt::QueuedConnection);
  text1_->setBytes(kInstructions);
}

void Form1::createFileField(QWidget* client) {
  text2_ = new QLineEdit(tr("cnc.txt"), client);
  Place(text2_, "Text2", 960, 360, 2175, 285);
  text2_->setToolTip(
      tr("The file to renumber, load or save: type its path, press Ctrl+O to choose it, or drop "
         "the file here or anywhere on the window."));
  QLabel* label1 = MakeLabel(client, tr("File"));
  Place(label1, "Label1", 120, 360, 1095, 255);
  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setStyleHint(QFont::SansSerif);
  bold.setPointSizeF(8.25);
  bold.setBold(true);
  label1->setFont(bold);
}

void Form1::createNumberFields(QWidget* client) {
  text3_ = new QLineEdit(tr("1"), client);
  Place(text3_, "Text3", 5040, 840, 1575, 285);
  text4_ = new QLineEdit(tr("1"), client);
  Place(text4_, "Text4", 8040, 840, 1575, 285);
  Place(MakeLabel(client, tr("Starting Number")), "Label2", 3480, 960, 1455, 255);
  Place(MakeLabel(client, tr("Increment")), "Label3", 6840, 960, 1095, 255);
}

void Form1::orderTabs() {
  QWidget* const order[] = {text1_,    text2_, command1_, command2_,
                            command3_, text3_, text4_,    command4_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void Form1::acceptFileDrops() {
  // The fields would paste a dropped file's address into their text.
  drops_ = new FileDrops(this);
  for (QWidget* target : {static_cast<QWidget*>(this), static_cast<QWidget*>(text2_),
                          static_cast<QWidget*>(text3_), static_cast<QWidget*>(text4_)}) {
    drops_->watch(target);
  }
  connect(drops_, &FileDrops::fileDropped, this, &Form1::nameDroppedFile);
  connect(text1_, &EditorField::fileDropped, this, &Form1::nameDroppedFile);
}

void Form1::nameDroppedFile(const QByteArray& name) {
  if (work_->busy()) {
    droppedMeanwhile_ = name.toStdString();
    return;
  }
  takeFileName(name.toStdString());
}

void Form1::nameFileDroppedMeanwhile() {
  if (droppedMeanwhile_) takeFileName(*std::exchange(droppedMeanwhile_, std::nullopt));
}

void Form1::createButtons(QWidget* client) {
  command1_ = new QPushButton(tr("Renumber"), client);
  Place(command1_, "Command1", 5040, 360, 1575, 375);
  command2_ = new QPushButton(tr("Load File"), client);
  Place(command2_, "Command2", 3480, 360, 1575, 375);
  command3_ = new QPushButton(tr("Save File"), client);
  Place(command3_, "Command3", 6600, 360, 1455, 375);
  command4_ = new QPushButton(tr("Reset"), client);
  Place(command4_, "Command4", 8040, 360, 1455, 375);
  connect(command1_, &QPushButton::clicked, this, &Form1::renumber);
  connect(command2_, &QPushButton::clicked, this, &Form1::loadFile);
  connect(command3_, &QPushButton::clicked, this, &Form1::saveFile);
  connect(command4_, &QPushButton::clicked, this, &Form1::resetFields);
  for (QPushButton* button : {command1_, command2_, command3_, command4_}) {
    button->installEventFilter(this);
  }
}

void Form1::createShortcuts() {
  // Keys of the window rather than menu entries, so that the menu bar keeps
  // its one command.
  find_ = new FindDialog(text1_, this);
  const auto addKey = [this](const char* name, const QKeySequence& key, auto slot) {
    auto* action = new QAction(QLatin1String(name), this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
  };
  held_->alsoFor(find_);
  find_->replaceAllWith(new LongReplace(
      text1_, work_, held_, [this](const QString& doing, const QString& working, const auto& work) {
        return runEditorWork(doing, working, work);
      }));
  addKey("chooseFile", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { chooseFile(); });
  addKey("saveFile", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveFile(); });
  addKey("find", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find_->open(false); });
  addKey("findNext", QKeySequence(Qt::Key_F3), [this] { find_->findNext(); });
  addKey("replace", QKeySequence(Qt::CTRL | Qt::Key_H), [this] { find_->open(true); });
  addKey("goToLine", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { goToLine(); });
}

void Form1::fitCaptions() {
  QStyle* const look = style();
  for (QLabel* label : centralWidget()->findChildren<QLabel*>()) {
    FitCaption(label, label->text(), label->size());
  }
  for (QPushButton* button : centralWidget()->findChildren<QPushButton*>()) {
    const int margin = look->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = look->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    FitCaption(button, button->text(), button->size() - QSize(2 * margin, 2 * frame));
  }
  // Typed text needs the font's full line height inside the frame, or the
  // field clips the descenders of g, p, q and y (fonts with a tall line, such
  // as Cantarell, do so in these 19-pixel fields); its width is the user's.
  for (QLineEdit* field : {text2_, text3_, text4_}) {
    const int frame = look->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    FitCaption(field, QStringLiteral("0"), QSize(field->width(), field->height() - 2 * frame));
  }
}

void Form1::setFileName(const std::string& bytes) { fields_->setFileName(bytes); }

void Form1::takeFileName(const std::string& bytes) {
  setFileName(bytes);
  // Once the window is on screen, so that the box stands over it.
  QTimer::singleShot(0, this, &Form1::checkRecovery);
}

void Form1::checkRecovery() {
  // A command in hand looks for itself before it touches the file.
  if (work_->busy()) return;
  const QString file = shownFile();
  runCommand(
      tr("look for an interrupted save of %1").arg(file), tr("Checking %1...").arg(file), true,
      [](FieldTexts&, const Progress&) {}, EditorText::kKeptByEditor);
}

void Form1::renumber() {
  const QString file = shownFile();
  // Read here: the menu belongs to the window's thread.
  const NumberingRules rules = rules_->rules();
  runCommand(
      tr("renumber %1").arg(file), tr("Renumbering %1...").arg(file), true,
      [this, &rules](FieldTexts& fields, const Progress& progress) {
        const auto ask = [this](const Question& question, const FieldTexts& shown) {
          Answer answer = Answer::kNo;
          work_->onWindowThread([&] { answer = askQuestion(question, shown); });
          return answer;
        };
        EditorPreview preview(text1_, work_);
        // The preview's buffer is faulted in while the pass runs.
        preview.prepare(GuessPreviewSize(fields.Text2, fields.Text3, fields.Text4));
        RenumberFile(fields, ask, preview, rules, progress);
        preview.commit();
        // Saved or not, the file on disk is what the editor shows now.
        seen_.rememberOnDisk(fields.Text2);
      },
      EditorText::kKeptByEditor);
}

void Form1::loadFile() {
  const QString file = shownFile();
  runCommand(
      tr("load %1").arg(file), tr("Loading %1...").arg(file), true,
      [this](FieldTexts& fields, const Progress& progress) { loadInPieces(fields, progress); },
      EditorText::kKeptByEditor);
}

void Form1::saveFile() {
  const QString file = shownFile();
  runCommand(
      tr("save %1").arg(file), tr("Saving %1...").arg(file), true,
      [this](FieldTexts& fields, const Progress& progress) {
        confirmReplacingChanges(fields.Text2);
        SaveFile(fields, progress);
        seen_.rememberOnDisk(fields.Text2);
      },
      EditorText::kInFields);
}

void Form1::resetFields() {
  // The editor is emptied in place: a copy of its text (it may hold
  // millions of lines) would only be thrown away.
  runCommand(
      tr("reset the fields"), tr("Emptying the fields..."), false,
      [this](FieldTexts& fields, const Progress&) {
        ResetFields(fields);
        work_->onWindowThread([&] { text1_->setBytes(fields.Text1); }, BackgroundWork::Box::kKeep);
      },
      EditorText::kKeptByEditor);
}

void Form1::loadInPieces(FieldTexts& fields, const Progress& progress) {
  struct stat status {};
  const std::size_t expected =
      ::stat(fields.Text2.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
  bool afterText = false;
  int firstLoaded = 0;
  work_->onWindowThread(
      [&] {
        afterText = !text1_->bytes().empty();
        // Below a text the file starts on a line of its own.
        firstLoaded = afterText ? text1_->lineCount() : 0;
        text1_->beginLoad(expected);
        loadBegun_ = true;
      },
      BackgroundWork::Box::kKeep);
  PieceFeeder feeder(text1_);
  try {
    const auto take = [&](std::string_view piece) { feeder.feed(piece); };
    seen_.remember(fields.Text2, LoadFileLines(fields.Text2, afterText, take, progress));
    feeder.finish();
  } catch (...) {
    feeder.wait();
    // Short of memory this hand-over may fail itself: runCommand then takes
    // the load back once the work has ended.
    work_->onWindowThread(
        [&] {
          text1_->abandonLoad();
          loadBegun_ = false;
        },
        BackgroundWork::Box::kKeep);
    throw;
  }
  work_->onWindowThread(
      [&] {
        loadBegun_ = false;
        text1_->finishLoad();
        ShowFrom(text1_, firstLoaded);
      },
      BackgroundWork::Box::kKeep);
}

QString Form1::shownFile() const {
  try {
    return DescribeFile(fields_->fileName());
  } catch (const UnusableName&) {
    return QLatin1Char('"') + text2_->text() + QLatin1Char('"');
  }
}

void Form1::runCommand(const QString& doing, const QString& working, bool needFile,
                       const Command& command, EditorText editorText) {
  const bool inFields = editorText == EditorText::kInFields;
  if (work_->busy()) return;
  // Ends after the focus has come back, so that the keys typed meanwhile go
  // where the caret then is.
  const HeldKeys::Hold hold(held_);
  // Every box this command opens, and the disabled buttons, take the focus
  // away; it goes back to where the user left it.
  FocusReturn keep(text1_);
  FieldTexts fields;
  try {
    fields = fields_->read(needFile, inFields);
  } catch (...) {
    reportFailure(FailureMessage(std::current_exception(), doing));
    return;
  }
  std::exception_ptr failure;
  {
    const WaitCursor wait;
    setBusy(true);
    failure = work_->run(working, [&](const Progress& progress) {
      if (needFile) offerRecovery(fields.Text2);
      command(fields, progress);
    });
    setBusy(false);
  }
  if (loadBegun_) {
    text1_->abandonLoad();
    loadBegun_ = false;
  }
  // A failed or stopped command hands back the fields as they were before
  // it; the preview may be on screen in their place.
  try {
    fields_->show(fields, inFields);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  nameFileDroppedMeanwhile();
  if (failure && !IsCancelled(failure)) {
    reportFailure(FailureMessage(failure, doing));
    // Where a refusal names a line of the file on screen, the user goes on there.
    if (needFile && ShowLineAtFault(text1_, failure, fields.Text2)) keep.returnTo(text1_);
  }
  if (closeWhenDone_) close();
}

bool Form1::runEditorWork(const QString& doing, const QString& working,
                          const std::function<void(const Progress& progress)>& work) {
  if (work_->busy()) return false;
  const HeldKeys::Hold hold(held_);
  FocusReturn keep(text1_);
  std::exception_ptr failure;
  {
    const WaitCursor wait;
    setBusy(true);
    failure = work_->run(working, work);
    setBusy(false);
  }
  nameFileDroppedMeanwhile();
  if (failure && !IsCancelled(failure)) reportFailure(FailureMessage(failure, doing));
  if (closeWhenDone_) close();
  return !failure;
}

void Form1::setBusy(bool busy) {
  // A button turned off hands the focus to the next control in the tab
  // order, a number field with its text selected; what the user types
  // meanwhile belongs in the editor.
  if (busy && qobject_cast<QPushButton*>(focusWidget())) text1_->setFocus();
  for (QPushButton* button : {command1_, command2_, command3_, command4_}) {
    button->setEnabled(!busy);
  }
  // The fields stay as they are, so that nothing the user types is lost
  // when the command shows its result.
  for (QLineEdit* field : {text2_, text3_, text4_}) field->setReadOnly(busy);
  text1_->setReadOnly(busy);
  for (QAction* key : actions()) key->setEnabled(!busy);
  rules_->setEnabled(!busy);
  find_->setEnabled(!busy);
}

Answer Form1::askQuestion(const Question& question, const FieldTexts& shown) {
  // The preview is in the editor already.
  fields_->show(shown, false);
  const NormalCursor normal;
  const FocusReturn keep(text1_);
  PreviewQuestion box(tr(question.title.data()), tr(question.prompt.data()), text1_, this);
  box.setChanges(renumberChanges(shown));
  MakeRoomForTitle(box);
  return box.exec() == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
}

std::vector<PreviewChange> Form1::renumberChanges(const FieldTexts& shown) {
  // The plain rules put a number before each line and touch nothing else.
  if (rules_->rules().classic()) return {{tr("Only block numbers changed."), -1}};
  try {
    // The preview as the editor holds it, whether or not the fields carry it.
    program_->showChanges(shown.Text2, DocumentText(text1_), rules_->rules());
  } catch (...) {
    return {};  // the question is still worth asking without them
  }
  const ChangeMarks& marks = *program_->changes();
  const QString details = marks.details();
  if (details.isEmpty()) return {};
  if (marks.changes().empty()) return {{details, -1}};
  std::vector<PreviewChange> entries;
  for (const ChangeMarks::Change& change : marks.changes()) {
    entries.push_back({marks.entry(change), static_cast<long>(change.line) - 1});
  }
  return entries;
}

void Form1::offerRecovery(const std::string& name) {
  const std::optional<InterruptedSave> save = FindInterruptedSave(name);
  if (!save) return;
  const InterruptedSaveState state = ExamineInterruptedSave(*save);
  Recovery answer = Recovery::kLeave;
  work_->onWindowThread([&] {
    const NormalCursor normal;
    answer = AskRecovery(this, *save, state);
  });
  if (answer == Recovery::kRestore) RestoreInterruptedSave(*save);
  if (answer == Recovery::kDiscard) DiscardInterruptedSave(*save);
  if (answer == Recovery::kLeave) throw Cancelled();
  // The file is now another than the one this window last had.
  seen_.forget();
}

void Form1::confirmReplacingChanges(const std::string& name) {
  if (!seen_.changedOnDisk(name)) return;
  bool replace = false;
  work_->onWindowThread([&] { replace = askReplaceChanged(name); });
  if (!replace) throw Cancelled();
}

bool Form1::askReplaceChanged(const std::string& name) {
  const NormalCursor normal;
  const FocusReturn keep(text1_);
  QMessageBox box(QMessageBox::Warning, tr("File Numeration"),
                  tr("%1 changed on disk since it was loaded.\n\nReplace it with the text "
                     "shown here?")
                      .arg(DescribeFile(name)),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("changedOnDisk"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  MakeRoomForTitle(box);
  return box.exec() == QMessageBox::Yes;
}

void Form1::reportFailure(const QString& message) {
  const FocusReturn keep(text1_);
  QMessageBox box(QMessageBox::Critical, tr("File Numeration Utility"), message, QMessageBox::Ok,
                  this);
  box.exec();
}

void Form1::chooseFile() {
  const FocusReturn keep(text2_);
  const QString chosen =
      QFileDialog::getOpenFileName(this, tr("Choose a File"), chooserStart(), ProgramFileFilter());
  if (chosen.isEmpty()) return;
  WindowSettings::setFolder(QFileInfo(chosen).absolutePath());
  // The dialog shows names as text; the file is the entry that looks so.
  if (const std::optional<std::string> bytes = ShownPathBytes(chosen)) {
    takeFileName(*bytes);
  } else {
    text2_->setText(chosen);
  }
}

QString Form1::chooserStart() const {
  const QFileInfo named(text2_->text());
  if (!text2_->text().isEmpty() && named.exists()) return named.absoluteFilePath();
  // An emptied or new name: the folder of the last file chosen, if it is still there.
  const QString folder = WindowSettings::folder();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::currentPath();
}

void Form1::goToLine() {
  const FocusReturn keep(text1_);
  AskGoToLine(text1_, this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // On the desktops our users come from, Enter presses the focused button
  // as Space does; none of the four is a default button.
  if (IsEnterKey(event)) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
      button->click();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
  // Work in hand is stopped first: a save stopped half-way leaves the file
  // as it was, a save killed half-way may leave a backup to restore.
  if (work_->busy()) {
    closeWhenDone_ = true;
    work_->cancel();
    event->ignore();
    return;
  }
  WindowSettings::setRules(rules_->chosen());
  QMainWindow::closeEvent(event);
}

}  // namespace fnu
