#pragma once

#include "commands/field_texts.h"
#include "files/progress.h"

namespace fnu {

// Load File: the file named in Text2 goes below the editor text (see
// AppendFileLines). All or nothing: a read that fails half-way, or is
// stopped, adds nothing.
void LoadFile(FieldTexts& fields, const Progress& progress = {});

// Save File: WriteEditorText of Text1 to the name in Text2; a stopped save
// leaves the file as it was.
void SaveFile(const FieldTexts& fields, const Progress& progress = {});

// Empties all four fields; the number fields are not set back to "1".
void ResetFields(FieldTexts& fields);

}  // namespace fnu
