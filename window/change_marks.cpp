#include "window/change_marks.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QHelpEvent>
#include <QStringList>

namespace fnu {

namespace {

constexpr int kRewrittenIndicator = 11;
constexpr int kKeptIndicator = 12;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ChangeMarks::ChangeMarks(QsciScintilla* editor)
    : QObject(editor), rewritten_(editor, kRewrittenIndicator), kept_(editor, kKeptIndicator) {
  // Boxes that read on light and dark pages alike: a strong outline over a
  // faint fill.
  rewritten_.define(QsciScintilla::INDIC_ROUNDBOX, QColor(0xe0, 0x80, 0x00), true);
  kept_.define(QsciScintilla::INDIC_ROUNDBOX, QColor(0x20, 0x80, 0xe0), true);
  editor->viewport()->installEventFilter(this);
}

void ChangeMarks::show(std::string_view original, std::string_view preview,
                       const NcWordRules& rules) {
  clear();
  changes_ = FindChanges(original, preview, rules);
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const NcChange& change = changes_[i];
    const IndicatorMarks& marks = change.kind == NcChange::Kind::kRewritten ? rewritten_ : kept_;
    marks.mark(change.line, change.begin, change.end, static_cast<int>(i + 1));
  }
}

void ChangeMarks::clear() {
  if (changes_.empty()) return;
  rewritten_.clear();
  kept_.clear();
  changes_.clear();
}

QString ChangeMarks::describe(const NcChange& change) const {
  if (change.kind == NcChange::Kind::kKept) {
    return tr("kept N%1: a jump names this block").arg(Text(change.oldKey));
  }
  const QString word = Text(change.word);
  return tr("was %1%2, block N%2 → now %1%3, block N%3")
      .arg(word, Text(change.oldKey), Text(change.newKey));
}

QString ChangeMarks::details() const {
  if (changes_.empty()) return tr("Only block numbers changed.");
  QStringList lines;
  for (const NcChange& change : changes_) {
    lines << tr("Line %1: %2").arg(change.line + 1).arg(describe(change));
  }
  return lines.join(u'\n');
}

bool ChangeMarks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip || changes_.empty()) {
    return QObject::eventFilter(watched, event);
  }
  const auto* help = static_cast<QHelpEvent*>(event);
  std::optional<int> value = rewritten_.valueAt(help->pos());
  if (!value) value = kept_.valueAt(help->pos());
  if (!value || *value < 1 || static_cast<std::size_t>(*value) > changes_.size()) return false;
  ShowEditorTip(rewritten_.editor(), help,
                describe(changes_[static_cast<std::size_t>(*value - 1)]));
  return true;
}

}  // namespace fnu
