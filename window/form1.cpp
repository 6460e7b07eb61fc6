#include "window/form1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

#include "commands/file_commands.h"
#include "editor/editor_text.h"
#include "window/caption_fit.h"
#include "window/dropped_file.h"
#include "window/editor_field.h"
#include "window/failure_message.h"
#include "window/instructions.h"
#include "window/program_view.h"
#include "window/rules_menu.h"
#include "window/search_dialogs.h"
#include "window/twips.h"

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

QLineEdit* MakeTextField(QWidget* parent, const char* text) {
  return new QLineEdit(QLatin1String(text), parent);
}

QLabel* MakeLabel(QWidget* parent, const char* text) {
  auto* label = new QLabel(QLatin1String(text), parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // "File" reaches over the left end of the file-name field; clicks there
  // belong to the field.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QString FromFileName(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

void ShowText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsDragEvent(const QEvent* event) {
  return event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop;
}

// The wait cursor for as long as a command runs.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal cursor back while the user is asked something.
class NormalCursor {
 public:
  NormalCursor() { QApplication::restoreOverrideCursor(); }
  ~NormalCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  NormalCursor(const NormalCursor&) = delete;
  NormalCursor& operator=(const NormalCursor&) = delete;
};

// Window managers shorten a title that does not fit beside their buttons,
// and a message box sizes itself by its text alone. Title bars often use a
// larger, bold font, so the room is reckoned generously.
void MakeRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QFontMetrics metrics(titleFont);
  const int titleWidth = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4;
  const int buttonsAndIcon = 5 * (metrics.height() + 10);
  grid->addItem(new QSpacerItem(titleWidth + buttonsAndIcon, 0, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("File Numeration Utility"));
  QIcon icon;
  for (const int size : {256, 128, 64, 48}) {
    icon.addFile(QStringLiteral(":/icons/file-numeration-%1.png").arg(size), QSize(size, size));
  }
  icon.addFile(QStringLiteral(":/icons/file-numeration-32.xpm"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/file-numeration-16.xpm"), QSize(16, 16));
  setWindowIcon(icon);

  // Exit stays the menu bar's first command; the rules follow it.
  QAction* exitAction = menuBar()->addAction(QStringLiteral("&Exit"));
  exitAction->setObjectName(QStringLiteral("Exit"));
  connect(exitAction, &QAction::triggered, this, &QWidget::close);
  rules_ = new RulesMenu(this);
  menuBar()->addMenu(rules_);

  createControls();
  createShortcuts();
  fitCaptions();
  resize(TwipsToPixels(kClientWidth),
         TwipsToPixels(kClientHeight) + menuBar()->sizeHint().height());
  setAcceptDrops(true);
  text1_->setFocus();
  // Before the native window exists, a position is the frame's top-left and
  // the window manager honours it; once the window exists, Qt hands it over
  // as the client's, and the title bar would lie above the screen.
  placeAtTopCentre();
}

Form1::~Form1() = default;

void Form1::createControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  text1_ = new EditorField(client);
  Place(text1_, "Text1", 360, 1320, 9135, 4215);
  program_ = new ProgramView(text1_);
  text1_->setBytes(kInstructions);
  connect(text1_, &EditorField::fileDropped, this, &Form1::setFileName);

  text2_ = MakeTextField(client, "cnc.txt");
  Place(text2_, "Text2", 960, 360, 2175, 285);
  text2_->setToolTip(
      QStringLiteral("The file to renumber, load or save: type its path, press Ctrl+O to "
                     "choose it, or drop the file here or anywhere on the window."));

  QLabel* label1 = MakeLabel(client, "File");
  Place(label1, "Label1", 120, 360, 1095, 255);
  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setStyleHint(QFont::SansSerif);
  bold.setPointSizeF(8.25);
  bold.setBold(true);
  label1->setFont(bold);

  auto* command1 = new QPushButton(QStringLiteral("Renumber"), client);
  Place(command1, "Command1", 5040, 360, 1575, 375);
  auto* command2 = new QPushButton(QStringLiteral("Load File"), client);
  Place(command2, "Command2", 3480, 360, 1575, 375);
  command3_ = new QPushButton(QStringLiteral("Save File"), client);
  Place(command3_, "Command3", 6600, 360, 1455, 375);

  text3_ = MakeTextField(client, "1");
  Place(text3_, "Text3", 5040, 840, 1575, 285);
  text4_ = MakeTextField(client, "1");
  Place(text4_, "Text4", 8040, 840, 1575, 285);

  Place(MakeLabel(client, "Starting Number"), "Label2", 3480, 960, 1455, 255);
  Place(MakeLabel(client, "Increment"), "Label3", 6840, 960, 1095, 255);

  auto* command4 = new QPushButton(QStringLiteral("Reset"), client);
  Place(command4, "Command4", 8040, 360, 1455, 375);

  // Labels under the fields they touch, whatever the order of creation.
  for (QLabel* label : client->findChildren<QLabel*>()) label->lower();

  QWidget* const order[] = {text1_,    text2_, command1, command2,
                            command3_, text3_, text4_,   command4};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
  // The fields would paste a dropped file's address into their text.
  for (QLineEdit* field : {text2_, text3_, text4_}) field->installEventFilter(this);
  for (QPushButton* button : {command1, command2, command3_, command4}) {
    button->installEventFilter(this);
  }

  connect(command1, &QPushButton::clicked, this, [this] {
    runCommand(Purpose::kRenumber, [this](FieldTexts& fields) {
      RenumberFile(
          fields,
          [this](const Question& question, const FieldTexts& shown) {
            return askQuestion(question, shown);
          },
          rules_->rules());
    });
  });
  connect(command2, &QPushButton::clicked, this,
          [this] { runCommand(Purpose::kLoad, [](FieldTexts& fields) { LoadFile(fields); }); });
  connect(command3_, &QPushButton::clicked, this,
          [this] { runCommand(Purpose::kSave, [](FieldTexts& fields) { SaveFile(fields); }); });
  connect(command4, &QPushButton::clicked, this,
          [this] { runCommand(Purpose::kReset, [](FieldTexts& fields) { ResetFields(fields); }); });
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
  addKey("chooseFile", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { chooseFile(); });
  addKey("saveFile", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { command3_->click(); });
  addKey("find", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find_->open(false); });
  addKey("findNext", QKeySequence(Qt::Key_F3), [this] { find_->findNext(); });
  addKey("replace", QKeySequence(Qt::CTRL | Qt::Key_H), [this] { find_->open(true); });
  addKey("goToLine", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { AskGoToLine(text1_, this); });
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

FieldTexts Form1::fieldTexts() const {
  return FieldTexts{std::string(text1_->bytes()), QFile::encodeName(text2_->text()).toStdString(),
                    text3_->text().toStdString(), text4_->text().toStdString()};
}

void Form1::showFieldTexts(const FieldTexts& fields) {
  program_->prepare(fields.Text1);
  text1_->setBytes(fields.Text1);
  program_->shown();
  ShowText(text2_, FromFileName(fields.Text2));
  ShowText(text3_, QString::fromStdString(fields.Text3));
  ShowText(text4_, QString::fromStdString(fields.Text4));
}

void Form1::setFileName(const QString& name) { text2_->setText(name); }

void Form1::chooseFile() {
  QString start = QDir::currentPath();
  const QFileInfo named(text2_->text());
  if (!text2_->text().isEmpty() && named.exists()) start = named.absoluteFilePath();
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("Choose a File"), start,
      QStringLiteral("NC programs (*.nc *.ngc *.tap *.cnc *.NC *.NGC *.TAP *.CNC);;"
                     "Text files (*.txt *.TXT);;All files (*)"));
  if (!chosen.isEmpty()) setFileName(QDir::toNativeSeparators(chosen));
}

template <typename Command>
void Form1::runCommand(Purpose purpose, Command command) {
  const std::string fileName = QFile::encodeName(text2_->text()).toStdString();
  QString doing;
  switch (purpose) {
    case Purpose::kRenumber:
      doing = QStringLiteral("renumber ") + DescribeFile(fileName);
      break;
    case Purpose::kLoad:
      doing = QStringLiteral("load ") + DescribeFile(fileName);
      break;
    case Purpose::kSave:
      doing = QStringLiteral("save ") + DescribeFile(fileName);
      break;
    case Purpose::kReset:
      doing = QStringLiteral("reset the fields");
      break;
  }
  FieldTexts fields;
  bool taken = false;
  try {
    if (purpose != Purpose::kReset && fileName.empty()) throw NoFileNamed();
    const WaitCursor wait;
    fields = fieldTexts();
    taken = true;
    command(fields);
    showFieldTexts(fields);
  } catch (...) {
    const QString message = FailureMessage(std::current_exception(), doing);
    // A failed command hands back the fields as they were before it; the
    // preview may be on screen in their place.
    try {
      if (taken) showFieldTexts(fields);
    } catch (...) {
      // The box is all that can still be done.
    }
    reportFailure(message);
  }
}

Answer Form1::askQuestion(const Question& question, const FieldTexts& shown) {
  showFieldTexts(shown);
  const NormalCursor normal;
  QMessageBox box(QMessageBox::Question,
                  QString::fromUtf8(question.title.data(), question.title.size()),
                  QString::fromUtf8(question.prompt.data(), question.prompt.size()),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  const QString details = renumberDetails(shown);
  if (!details.isEmpty()) box.setDetailedText(details);
  MakeRoomForTitle(box);
  return box.exec() == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
}

QString Form1::renumberDetails(const FieldTexts& shown) {
  // The plain rules put a number before each line and touch nothing else.
  if (rules_->rules().classic() || !program_->showsProgram()) {
    return tr("Only block numbers changed.");
  }
  std::string original;
  try {
    AppendFileLines(original, shown.Text2);
  } catch (...) {
    return {};  // the question is still worth asking without them
  }
  program_->showChanges(original, shown.Text1, rules_->rules());
  return program_->changeDetails();
}

void Form1::reportFailure(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("File Numeration Utility"), message,
                  QMessageBox::Ok, this);
  box.exec();
}

bool Form1::takeDroppedFile(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QString path = DroppedFileName(drop->mimeData());
  if (path.isEmpty()) return false;
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) setFileName(path);
  return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (IsDragEvent(event) && qobject_cast<QLineEdit*>(watched)) return takeDroppedFile(event);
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

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!takeDroppedFile(event)) QMainWindow::dragEnterEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
  if (!takeDroppedFile(event)) QMainWindow::dragMoveEvent(event);
}

void Form1::dropEvent(QDropEvent* event) {
  if (!takeDroppedFile(event)) QMainWindow::dropEvent(event);
}

void Form1::placeAtTopCentre() {
  const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shownOn) return;
  const QRect area = shownOn->geometry();
  const int outerWidth = frameGeometry().width();
  // A window wider than the screen (a large scale on a small screen) keeps
  // its left edge, with the close box, rather than centring off the screen.
  const int left = std::max(0, (area.width() - outerWidth) / 2);
  move(area.x() + left, area.y() + TwipsToPixels(kTopMargin));
}

bool Form1::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  const QEvent::Type type = event->type();
  if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) centreOnceFramed();
  return handled;
}

void Form1::centreOnceFramed() {
  // The frame's width is known only once the window manager has framed the
  // window; the first placement reckoned without it, so centre again.
  if (centred_ || !isVisible() || frameGeometry().size() == geometry().size()) return;
  centred_ = true;
  const QRect frame = frameGeometry();
  const QRect area = screen()->geometry();
  const int left = area.x() + (area.width() - frame.width()) / 2;
  if (left != frame.left()) move(left, frame.top());
}

}  // namespace fnu
