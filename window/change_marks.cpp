#include "window/change_marks.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QHelpEvent>
#include <QStringList>
#include <utility>

namespace fnu {

namespace {

constexpr int kRewrittenIndicator = 22;
constexpr int kKeptIndicator = 23;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// "G71 P" names its block by "P"; "GOTO " by all of it.
std::string LastWord(const std::string& words) {
  if (words.empty() || words.back() == ' ') return words;
  const std::size_t blank = words.find_last_of(' ');
  return blank == std::string::npos ? words : words.substr(blank + 1);
}

}  // namespace

ChangeMarks::ChangeMarks(QsciScintilla* editor)
    : QObject(editor), rewritten_(editor, kRewrittenIndicator), kept_(editor, kKeptIndicator) {
  // Boxes that read on light and dark pages alike: a strong outline over a
  // faint fill.
  rewritten_.define(QsciScintilla::INDIC_ROUNDBOX, QColor(0xe0, 0x80, 0x00), true);
  kept_.define(QsciScintilla::INDIC_ROUNDBOX, QColor(0x20, 0x80, 0xe0), true);
  editor->viewport()->installEventFilter(this);
}

void ChangeMarks::show(ChangeReport report) {
  clear();
  report_ = std::move(report);
  for (const LineChanges& line : report_.lines) {
    for (const RewrittenJump& jump : line.jumps) changes_.push_back({line.line, &jump, nullptr});
    for (const KeptNumber& kept : line.kept) changes_.push_back({line.line, nullptr, &kept});
  }
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const Change& change = changes_[i];
    const IndicatorMarks& marks = change.jump ? rewritten_ : kept_;
    const std::size_t begin = change.jump ? change.jump->begin : change.kept->begin;
    const std::size_t end = change.jump ? change.jump->end : change.kept->end;
    marks.mark(change.line - 1, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
               static_cast<int>(i + 1));
  }
}

void ChangeMarks::clear() {
  if (changes_.empty()) return;
  rewritten_.clear();
  kept_.clear();
  changes_.clear();
  report_ = {};
}

QString ChangeMarks::describe(const Change& change) const {
  if (change.kept) {
    return tr("kept N%1: the jump on line %2 names this block")
        .arg(Text(change.kept->number))
        .arg(change.kept->namedFrom);
  }
  const RewrittenJump& jump = *change.jump;
  return tr("was %1%2, block N%3 → now %1%4, block N%5")
      .arg(Text(LastWord(jump.words)), Text(jump.oldNumber), Text(jump.targetOld),
           Text(jump.newNumber), Text(jump.targetNew));
}

QString ChangeMarks::entry(const Change& change) const {
  return tr("Line %1: %2").arg(change.line).arg(describe(change));
}

QString ChangeMarks::details() const {
  // A preview the comparison cannot match with the file (the file changed
  // since the pass read it) gets no claim about what changed.
  if (report_.difference) return {};
  if (changes_.empty()) return tr("Only block numbers changed.");
  QStringList lines;
  for (const Change& change : changes_) {
    lines << entry(change);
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
