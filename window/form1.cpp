#include "window/form1.h"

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

#include "window/box_sizing.h"
#include "window/caption_fit.h"
#include "window/drops.h"
#include "window/file_filter.h"
#include "window/focus_return.h"
#include "window/held_keys.h"
#include "window/help_box.h"
#include "window/instructions.h"
#include "window/line_at_fault.h"
#include "window/long_replace.h"
#include "window/name_bytes.h"
#include "window/nc_lexer.h"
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
  createEngine();
  acceptFileDrops();
}

void Form1::createEngine() {
  engine_ = new Engine(text1_, text2_, text3_, text4_, program_, this);
  connect(engine_, &Engine::busyChanged, this, &Form1::setBusy);
  // Asked on the window's thread while the command waits for the answer.
  connect(engine_, &Engine::renumberQuestion, this, &Form1::askRenumber, Qt::DirectConnection);
  connect(engine_, &Engine::replaceChangedQuestion, this, &Form1::askReplaceChanged,
          Qt::DirectConnection);
  connect(engine_, &Engine::recoveryQuestion, this, &Form1::askRecovery, Qt::DirectConnection);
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
  if (engine_->busy()) {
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
  find_->replaceAllWith(
      new LongReplace(text1_, engine_->work(), held_,
                      [this](const QString& doing, const QString& working, const auto& work) {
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

void Form1::setFileName(const std::string& bytes) { engine_->setFileName(bytes); }

void Form1::takeFileName(const std::string& bytes) {
  setFileName(bytes);
  // Once the window is on screen, so that the box stands over it.
  QTimer::singleShot(0, this, &Form1::checkRecovery);
}

void Form1::checkRecovery() {
  // A command in hand looks for itself before it touches the file.
  if (engine_->busy()) return;
  runAction([this] { return engine_->checkRecovery(); });
}

void Form1::renumber() {
  // Read here: the menu belongs to the window's thread.
  const NumberingRules rules = rules_->rules();
  runAction([this, &rules] { return engine_->renumber(rules); });
}

void Form1::loadFile() {
  runAction([this] { return engine_->loadFile(); });
}

void Form1::saveFile() {
  runAction([this] { return engine_->saveFile(); });
}

void Form1::resetFields() {
  runAction([this] { return engine_->resetFields(); });
}

void Form1::runAction(const std::function<Engine::Outcome()>& action) {
  if (engine_->busy()) return;
  // Ends after the focus has come back, so that the keys typed meanwhile go
  // where the caret then is.
  const HeldKeys::Hold hold(held_);
  // Every box this command opens, and the disabled buttons, take the focus
  // away; it goes back to where the user left it.
  FocusReturn keep(text1_);
  const Engine::Outcome outcome = action();
  nameFileDroppedMeanwhile();
  if (!outcome.failure.isEmpty()) {
    reportFailure(outcome.failure);
    // Where a refusal names a line of the file on screen, the user goes on there.
    if (ShowLineAtFault(text1_, outcome.lineAtFault, outcome.file)) keep.returnTo(text1_);
  }
  if (closeWhenDone_) close();
}

bool Form1::runEditorWork(const QString& doing, const QString& working,
                          const std::function<void(const Progress& progress)>& work) {
  if (engine_->busy()) return false;
  const HeldKeys::Hold hold(held_);
  FocusReturn keep(text1_);
  const std::exception_ptr failure = engine_->runLongWork(working, work);
  nameFileDroppedMeanwhile();
  if (failure && !Engine::IsCancelled(failure)) {
    reportFailure(Engine::FailureMessage(failure, doing));
  }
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

void Form1::askRenumber(const QString& title, const QString& prompt,
                        const std::vector<PreviewChange>& changes, bool* yes) {
  const FocusReturn keep(text1_);
  PreviewQuestion box(title, prompt, text1_, this);
  box.setChanges(changes);
  MakeRoomForTitle(box);
  *yes = box.exec() == QMessageBox::Yes;
}

void Form1::askReplaceChanged(const QString& file, bool* yes) {
  const FocusReturn keep(text1_);
  QMessageBox box(QMessageBox::Warning, tr("File Numeration"),
                  tr("%1 changed on disk since it was loaded.\n\nReplace it with the text "
                     "shown here?")
                      .arg(file),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("changedOnDisk"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  MakeRoomForTitle(box);
  *yes = box.exec() == QMessageBox::Yes;
}

void Form1::askRecovery(const QString& text, Recovery* answer) {
  *answer = AskRecovery(this, text);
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
  if (engine_->busy()) {
    closeWhenDone_ = true;
    engine_->cancel();
    event->ignore();
    return;
  }
  WindowSettings::setRules(rules_->chosen());
  QMainWindow::closeEvent(event);
}

}  // namespace fnu
