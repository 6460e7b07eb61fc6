#pragma once

#include <cstddef>
#include <string>

namespace fnu {

class EditorField;

// After a refused run: the caret on `line` (from 1), the first line the
// refusal names, when the editor shows the refused file (alone, or loaded
// below other text), and line numbers beside the text until another text
// comes. Gives whether the caret was put there.
bool ShowLineAtFault(EditorField* editor, std::size_t line, const std::string& fileName);

}  // namespace fnu
