#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string_view>

#include "window/engine.h"

namespace fnu {

class ChangeMarks;
class EditorField;
class JumpNavigator;
class NcLexer;
class ProblemMarks;

// What the editor adds to a text that is an NC program: colours, problem
// marks, jumps to follow and, in a renumber's preview, what it changed. A
// text is taken for a program by the evidence the NC rules weigh; anything
// else, the start-up instructions among them, stays plain.
class ProgramView : public QObject {
  Q_OBJECT

 public:
  explicit ProgramView(EditorField* editor);

  // Looks at a text just set: whether it is a program, from which line,
  // and how its words read.
  void refresh();
  // Marks what a renumber changed in the preview on screen, against the
  // original as the named file holds it, read line by line rather than held
  // beside the preview; throws FileError when it cannot be read.
  void showChanges(const std::string& originalName, std::string_view preview,
                   const NumberingRules& rules);
  QString changeDetails() const;
  bool showsProgram() const { return program_; }
  // What the last look at the text found.
  const NcTextFacts& facts() const { return facts_; }
  // Where the numbering rules in force come from: their dialect and machine
  // decide how a program's words read.
  void setRulesSource(std::function<NumberingRules()> source) { rulesSource_ = std::move(source); }

  NcLexer* lexer() const { return lexer_; }
  ProblemMarks* problems() const { return problems_; }
  JumpNavigator* navigator() const { return navigator_; }
  ChangeMarks* changes() const { return changes_; }

 private:
  EditorField* editor_;
  NcLexer* lexer_;
  ProblemMarks* problems_;
  JumpNavigator* navigator_;
  ChangeMarks* changes_;
  std::function<NumberingRules()> rulesSource_;
  NcReading reading_;
  NcTextFacts facts_;
  bool program_ = false;
  bool editPending_ = false;

 signals:
  // The text was looked at again: a new text, or new rules to read it by.
  void looked();
};

}  // namespace fnu
