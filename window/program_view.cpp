#include "window/program_view.h"

#include "window/change_marks.h"
#include "window/editor_field.h"
#include "window/jump_navigator.h"
#include "window/nc_lexer.h"
#include "window/nc_scan.h"
#include "window/problem_marks.h"

namespace fnu {

ProgramView::ProgramView(EditorField* editor)
    : QObject(editor),
      editor_(editor),
      lexer_(new NcLexer(this)),
      problems_(new ProblemMarks(editor)),
      navigator_(new JumpNavigator(editor)),
      // Last, so that its tooltips come first in the preview.
      changes_(new ChangeMarks(editor)),
      rules_(FanucWordRules()) {
  connect(
      editor, &EditorField::edited, this,
      [this] {
        changes_->clear();
        problems_->scheduleCheck(program_ ? &rules_ : nullptr);
      },
      Qt::QueuedConnection);
  connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if (program_ && (updated & QsciScintillaBase::SC_UPDATE_V_SCROLL)) {
      lexer_->styleVisibleLines();
    }
  });
}

void ProgramView::prepare(std::string_view text) {
  if (text == editor_->bytes()) return;
  const NcTextFacts facts = ReadTextFacts(text);
  rules_ = WordRulesFor(facts);
  lexer_->setRules(rules_);
  changes_->clear();
  if (facts.program != program_) {
    program_ = facts.program;
    editor_->setStyled(program_);
    editor_->setLexer(program_ ? lexer_ : nullptr);
    if (program_) lexer_->followEditorLook();
  }
  navigator_->setRules(program_ ? &rules_ : nullptr);
}

void ProgramView::shown() {
  if (program_) lexer_->styleVisibleLines();
  problems_->scheduleCheck(program_ ? &rules_ : nullptr);
}

void ProgramView::showChanges(std::string_view original, std::string_view preview,
                              const NumberingRules& rules) {
  CheckOptions options;
  options.machine = rules.machine;
  changes_->show(original, preview, options);
}

QString ProgramView::changeDetails() const { return changes_->details(); }

}  // namespace fnu
