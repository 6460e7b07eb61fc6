#include "window/preview_question.h"

#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QTextEdit>
#include <algorithm>

#include "window/box_placement.h"
#include "window/editor_field.h"

namespace fnu {

namespace {

constexpr int kListRows = 12;

// Brings `line` into view, a third of the way down the part of the editor
// that `box` leaves free, so that the lines before it show too.
void ShowLineClearOf(QsciScintilla* editor, long line, QRect box) {
  editor->SendScintilla(QsciScintilla::SCI_ENSUREVISIBLE, line);
  const long shownAs = editor->SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, line);
  const int row =
      std::max(1, static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line)));
  const QWidget* view = editor->viewport();
  const QRect shown(view->mapToGlobal(QPoint(0, 0)), view->size());
  int top = shown.top();
  int bottom = shown.bottom();
  const QRect covered = box.intersected(shown);
  if (!covered.isEmpty()) {
    if (covered.top() - shown.top() >= shown.bottom() - covered.bottom()) {
      bottom = covered.top() - 1;
    } else {
      top = covered.bottom() + 1;
    }
  }
  const int firstFreeRow = (top - shown.top() + row - 1) / row;
  const int freeRows = std::max(1, (bottom - top + 1) / row);
  const long first = shownAs - firstFreeRow - (freeRows - 1) / 3;
  editor->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, std::max(0L, first));
}

}  // namespace

PreviewQuestion::PreviewQuestion(const QString& title, const QString& prompt, EditorField* preview,
                                 QWidget* parent)
    : QMessageBox(QMessageBox::Question, title, prompt, QMessageBox::Yes | QMessageBox::No, parent),
      preview_(preview) {
  setDefaultButton(QMessageBox::No);
  setEscapeButton(QMessageBox::No);
}

void PreviewQuestion::setChanges(std::vector<PreviewChange> changes) {
  changes_ = std::move(changes);
  line_ = 0;
  const auto first = std::find_if(changes_.begin(), changes_.end(),
                                  [](const PreviewChange& change) { return change.line >= 0; });
  if (first != changes_.end()) line_ = first->line;
  if (changes_.empty()) return;
  QStringList lines;
  for (const PreviewChange& change : changes_) lines << change.text;
  setDetailedText(lines.join(u'\n'));
  installList();
}

// The box's own details are a few rows of text out of the keys' reach; a
// list in their place can be walked with the arrows.
void PreviewQuestion::installList() {
  auto* text = findChild<QTextEdit*>();
  QWidget* pane = text ? text->parentWidget() : nullptr;
  if (!pane || !pane->layout()) return;
  list_ = new QListWidget(pane);
  list_->setObjectName(QStringLiteral("changes"));
  int widest = 0;
  for (const PreviewChange& change : changes_) {
    list_->addItem(change.text);
    widest = std::max(widest, list_->fontMetrics().horizontalAdvance(change.text));
  }
  const int rows = std::min<int>(kListRows, static_cast<int>(changes_.size()) + 1);
  list_->setMinimumHeight(rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth());
  const int room = screen() ? screen()->availableGeometry().width() / 2 : 600;
  list_->setMinimumWidth(std::min(room, widest + 4 * list_->fontMetrics().height()));
  pane->layout()->addWidget(list_);
  text->hide();
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && changes_[static_cast<std::size_t>(row)].line >= 0) {
      showLine(changes_[static_cast<std::size_t>(row)].line);
    }
  });
}

void PreviewQuestion::showEvent(QShowEvent* event) {
  // The box has its size only now, before the window system shows it.
  QMessageBox::showEvent(event);
  place();
}

void PreviewQuestion::resizeEvent(QResizeEvent* event) {
  QMessageBox::resizeEvent(event);
  // Show Details makes the box taller; it finds its place again.
  if (!placed_.isEmpty()) place();
  if (list_ && list_->isVisible() && !list_->hasFocus()) {
    list_->setFocus(Qt::OtherFocusReason);
    if (list_->currentRow() < 0) list_->setCurrentRow(0);
  }
}

void PreviewQuestion::place() {
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  const QMargins frame = window ? FrameOf(window) : QMargins();
  const QSize outer = size().grownBy(frame);
  const QRect field(preview_->mapToGlobal(QPoint(0, 0)), preview_->size());
  const QScreen* shownOn = preview_->screen();
  const QRect area = shownOn ? shownOn->availableGeometry() : QRect(QPoint(0, 0), outer);
  // The status line under the editor names the rules the preview was made
  // by: worth reading before the answer too.
  QRect status;
  if (const QWidget* line =
          window ? window->findChild<QWidget*>(QStringLiteral("StatusLine")) : nullptr;
      line && line->isVisible()) {
    status = QRect(line->mapToGlobal(QPoint(0, 0)), line->size());
  }
  const QPoint corner = LeastCoveringPlace(outer, field, area, status);
  placed_ = QRect(corner, outer);
  // The client area's place, which means the same with a window manager or
  // without: before the box is framed, move() places its client area where
  // its frame was asked for, and the title bar lands on what it should clear.
  const QPoint client = corner + QPoint(frame.left(), frame.top());
  if (geometry().topLeft() != client) setGeometry(QRect(client, size()));
  showLine(line_);
}

void PreviewQuestion::showLine(long line) {
  line_ = line;
  ShowLineClearOf(preview_, line, placed_);
}

}  // namespace fnu
