#include "commands/renumber_command.h"

#include <string>
#include <utility>

#include "editor/editor_text.h"
#include "files/line_file.h"
#include "files/replace.h"
#include "numbering/numbering_pass.h"

namespace fnu {

namespace {

std::string WithDefault(const std::string& numberText) {
  return numberText.empty() ? std::string("1") : numberText;
}

}  // namespace

void RenumberFile(FieldTexts& fields, const AskQuestion& ask, const NumberingRules& rules,
                  const Progress& progress) {
  std::string startText = WithDefault(fields.Text3);
  std::string incrementText = WithDefault(fields.Text4);
  PassResult pass =
      NumberFile(fields.Text2, startText, incrementText, rules, kDefaultBlockSize, progress);

  // Read from this pass's own output, not by name: another window in the
  // same folder may have replaced the work file since.
  std::string preview;
  InputFile work(std::move(pass.work), kWorkFileName);
  const std::size_t previewLines = AppendFileLines(preview, work, progress);

  FieldTexts before;
  before.Text1 = std::exchange(fields.Text1, std::move(preview));
  before.Text3 = std::exchange(fields.Text3, std::move(startText));
  before.Text4 = std::exchange(fields.Text4, std::move(incrementText));
  try {
    if (ask(kSaveQuestion, fields) == Answer::kYes) {
      // The preview plus its final CR LF is the work file byte for byte; a
      // preview of no lines is a program of no lines, not one empty line.
      // Either replaces only the file that was numbered: an edit made by
      // another program while the question was open is not overwritten.
      if (previewLines == 0) {
        ReplaceFile(fields.Text2, {},
                    ReplaceRules{.regularFilesOnly = true,
                                 .expected = pass.source,
                                 .changedReason = std::string(kChangedSinceNumbered)});
      } else {
        WriteEditorText(fields.Text1, fields.Text2, pass.source, std::string(kChangedSinceNumbered),
                        progress);
      }
    } else {
      std::string source;
      AppendFileLines(source, fields.Text2, progress);
      fields.Text1 = std::move(source);
    }
  } catch (...) {
    fields.Text1 = std::move(before.Text1);
    fields.Text3 = std::move(before.Text3);
    fields.Text4 = std::move(before.Text4);
    throw;
  }
}

}  // namespace fnu
