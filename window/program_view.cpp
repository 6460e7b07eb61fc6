#include "window/program_view.h"

#include <utility>

#include "window/change_marks.h"
#include "window/document_text.h"
#include "window/editor_field.h"
#include "window/jump_navigator.h"
#include "window/nc_lexer.h"
#include "window/problem_marks.h"

namespace fnu {

ProgramView::ProgramView(EditorField* editor)
    : QObject(editor),
      editor_(editor),
      lexer_(new NcLexer(editor)),
      problems_(new ProblemMarks(editor)),
      navigator_(new JumpNavigator(editor)),
      // Last, so that its tooltips come first in the preview.
      changes_(new ChangeMarks(editor)),
      reading_(FanucReading()) {
  connect(editor, &EditorField::textSet, this, &ProgramView::refresh);
  // A file loaded in pieces says so once, when the last piece is in.
  connect(editor, &EditorField::textLoaded, this, &ProgramView::refresh);
  // Once per burst of changes: a Replace All makes millions, and an event
  // queued for each would hold gigabytes.
  connect(editor, &EditorField::edited, this, [this] {
    if (std::exchange(editPending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          editPending_ = false;
          changes_->clear();
          problems_->scheduleCheck(program_ ? &reading_ : nullptr);
        },
        Qt::QueuedConnection);
  });
}

void ProgramView::refresh() {
  // The start tells, within the lines ReadTextFacts reads.
  const long lines = editor_->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
  const long end =
      lines > kTextFactsLines
          ? editor_->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, kTextFactsLines)
          : editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  const NcTextFacts facts = ReadTextFacts(DocumentText(editor_, 0, end),
                                          rulesSource_ ? rulesSource_() : NumberingRules{});
  changes_->clear();
  program_ = facts.program;
  reading_ = facts.reading;
  lexer_->setReading(reading_);
  lexer_->setActive(program_, static_cast<long>(facts.firstLine));
  navigator_->setReading(program_ ? &reading_ : nullptr);
  problems_->scheduleCheck(program_ ? &reading_ : nullptr);
  facts_ = facts;
  emit looked();
}

void ProgramView::showChanges(const std::string& originalName, std::string_view preview,
                              const NumberingRules& rules) {
  CheckOptions options;
  options.machine = rules.machine;
  changes_->show(CompareNumberedWithFile(originalName, preview, options));
}

QString ProgramView::changeDetails() const { return changes_->details(); }

}  // namespace fnu
