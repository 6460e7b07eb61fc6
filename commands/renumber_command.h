#pragma once

#include <functional>
#include <string_view>

#include "commands/field_texts.h"
#include "files/progress.h"
#include "numbering/numbering_rules.h"

namespace fnu {

// The confirmation question asked while the preview is shown.
struct Question {
  std::string_view title;
  std::string_view prompt;
};
inline constexpr Question kSaveQuestion{"File Numeration", "Save these changes?"};

enum class Answer { kYes, kNo };

// Why Yes wrote nothing: the file is no longer the one that was numbered.
inline constexpr std::string_view kChangedSinceNumbered =
    "it changed on disk since it was numbered";

// Asks the question; `shown` are the field texts on screen at that moment,
// the preview in the editor among them. Anything but Yes declines.
using AskQuestion = std::function<Answer(const Question& question, const FieldTexts& shown)>;

// The Renumber button: runs the pass on Text2 with Text3 and Text4 (an empty
// one taken, and left showing, as "1"), puts the pass's output in Text1 and
// asks `ask`. On kYes that text is saved over the source, provided the source
// is still the file the pass read; on kNo Text1 is reloaded from the source.
// Any failure puts the fields back as they were before the click and
// rethrows, so the user's unsaved editor text survives every error.
// `rules` are the numbering rules; the default is the plain numbering.
// `progress` hears of the pass, the preview's reading and the save in turn;
// a stop it asks for is handled as a failure, and touches no file.
void RenumberFile(FieldTexts& fields, const AskQuestion& ask, const NumberingRules& rules = {},
                  const Progress& progress = {});

}  // namespace fnu
