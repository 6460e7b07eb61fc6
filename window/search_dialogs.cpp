#include "window/search_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "window/editor_field.h"
#include "window/focus_return.h"
#include "window/long_replace.h"

namespace fnu {

FindDialog::FindDialog(EditorField* editor, QWidget* parent)
    : QDialog(parent),
      editor_(editor),
      search_(editor),
      findWhat_(new QLineEdit(this)),
      replaceWith_(new QLineEdit(this)),
      replaceLabel_(new QLabel(tr("Replace &with:"), this)),
      matchCase_(new QCheckBox(tr("Match &case"), this)),
      replace_(new QPushButton(tr("&Replace"), this)),
      replaceAll_(new QPushButton(tr("Replace &All"), this)),
      status_(new QLabel(this)) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  nameControls();
  auto* next = new QPushButton(tr("&Find Next"), this);
  next->setObjectName(QStringLiteral("findNext"));
  next->setDefault(true);
  auto* close = new QPushButton(tr("Close"), this);
  layOut(next, close);

  connect(next, &QPushButton::clicked, this, &FindDialog::findNext);
  connect(replace_, &QPushButton::clicked, this, &FindDialog::replace);
  connect(replaceAll_, &QPushButton::clicked, this, &FindDialog::replaceAll);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Without a window manager nobody hands the focus back when the box
  // closes, and the window's keys (Ctrl+H, Ctrl+G, ...) would go nowhere.
  connect(this, &QDialog::finished, this, [this] { FocusReturn::Restore(editor_); });
}

void FindDialog::nameControls() {
  findWhat_->setObjectName(QStringLiteral("findWhat"));
  replaceWith_->setObjectName(QStringLiteral("replaceWith"));
  matchCase_->setObjectName(QStringLiteral("matchCase"));
  replace_->setObjectName(QStringLiteral("replace"));
  replaceAll_->setObjectName(QStringLiteral("replaceAll"));
  status_->setObjectName(QStringLiteral("status"));
}

void FindDialog::layOut(QPushButton* next, QPushButton* close) {
  auto* findLabel = new QLabel(tr("Fi&nd what:"), this);
  findLabel->setBuddy(findWhat_);
  replaceLabel_->setBuddy(replaceWith_);
  auto* layout = new QGridLayout(this);
  layout->addWidget(findLabel, 0, 0);
  layout->addWidget(findWhat_, 0, 1);
  layout->addWidget(next, 0, 2);
  layout->addWidget(replaceLabel_, 1, 0);
  layout->addWidget(replaceWith_, 1, 1);
  layout->addWidget(replace_, 1, 2);
  layout->addWidget(matchCase_, 2, 0, 1, 2);
  layout->addWidget(replaceAll_, 2, 2);
  layout->addWidget(status_, 3, 0, 1, 2);
  layout->addWidget(close, 3, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  findWhat_->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
}

void FindDialog::open(bool replacing) {
  setWindowTitle(replacing ? tr("Replace") : tr("Find"));
  for (QWidget* part : {static_cast<QWidget*>(replaceLabel_), static_cast<QWidget*>(replaceWith_),
                        static_cast<QWidget*>(replace_), static_cast<QWidget*>(replaceAll_)}) {
    part->setVisible(replacing);
  }
  status_->clear();
  if (!isVisible()) placeBesideEditor();
  show();
  raise();
  activateWindow();
  findWhat_->setFocus();
  findWhat_->selectAll();
}

void FindDialog::placeBesideEditor() {
  // Below the window where the screen has room, else over the editor's lower
  // right corner: a match near the top stays in sight either way.
  adjustSize();
  const QWidget* window = parentWidget()->window();
  const QRect outer = window->frameGeometry();
  const QRect screen = window->screen()->availableGeometry();
  const QSize size = frameGeometry().size();
  QPoint place(outer.right() - size.width(), outer.bottom() + 8);
  if (place.y() + size.height() > screen.bottom()) {
    const QRect editor(editor_->mapToGlobal(QPoint(0, 0)), editor_->size());
    place = editor.bottomRight() - QPoint(size.width() + 24, size.height() + 8);
  }
  move(place);
}

void FindDialog::findNext() {
  if (findWhat_->text().isEmpty()) {
    open(replaceWith_->isVisible());
    return;
  }
  report(search_.findNext(findWhat_->text(), matchCase_->isChecked()));
}

void FindDialog::replace() {
  report(
      search_.replaceSelection(findWhat_->text(), replaceWith_->text(), matchCase_->isChecked()));
}

void FindDialog::replaceAll() {
  const std::optional<long long> count = replaceEvery();
  if (!count) {
    status_->setText(tr("Nothing replaced"));
  } else if (*count < 0) {
    status_->setText(tr("This text cannot hold the replacement"));
  } else {
    status_->setText(*count == 1 ? tr("1 replaced") : tr("%1 replaced").arg(*count));
  }
}

std::optional<long long> FindDialog::replaceEvery() {
  const bool matchCase = matchCase_->isChecked();
  const std::optional<QByteArray> what = search_.encode(findWhat_->text());
  const std::optional<QByteArray> with = search_.encode(replaceWith_->text());
  if (!with) return -1;
  if (!what) return 0;
  // Case is told apart here for ASCII letters only; the editor's own search
  // knows the rest.
  const bool plain = std::all_of(what->begin(), what->end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!long_ || !(matchCase || plain)) {
    return search_.replaceAll(findWhat_->text(), replaceWith_->text(), matchCase);
  }
  const std::optional<std::size_t> count =
      long_->replaceAll(what->toStdString(), with->toStdString(), matchCase);
  if (!count) return std::nullopt;
  return static_cast<long long>(*count);
}

void FindDialog::report(bool found) { status_->setText(found ? QString() : tr("Not found")); }

void AskGoToLine(EditorField* editor, QWidget* parent) {
  const int last = editor->lineCount();
  bool ok = false;
  const int line = QInputDialog::getInt(parent, FindDialog::tr("Go to Line"),
                                        FindDialog::tr("Line number (1 - %1):").arg(last),
                                        editor->currentLine(), 1, last, 1, &ok);
  if (!ok) return;
  editor->goToLine(line);
  editor->setFocus();
}

}  // namespace fnu
