#pragma once

#include <string>

#include "numbering/numbering_plan.h"
#include "numbering/numbering_rules.h"

namespace fnu {

class InputFile;
class OutputFile;

// Writes `input` from where it stands as the plan says: each line's number
// recomputed by walking the lines as planning did, references pointed at
// their blocks' new numbers.
void WriteNumbered(InputFile& input, const std::string& sourceName, const NumberingPlan& plan,
                   const NumberingRules& rules, OutputFile& out);

// Numbers one input into `out`: the classic rules as a stream; any other rule
// reads the input once to plan and check every jump, and once more to write.
// A pipe is first spooled to an unnamed temporary file. `startText` and
// `incrementText` are read as the window reads its fields.
void NumberProgram(InputFile& input, const std::string& sourceName, const std::string& startText,
                   const std::string& incrementText, const NumberingRules& rules, OutputFile& out);

}  // namespace fnu
