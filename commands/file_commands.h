#pragma once

#include "commands/field_texts.h"
#include "editor/editor_text.h"
#include "files/progress.h"
#include "files/snapshot.h"

namespace fnu {

// Load File: the file named in Text2 goes below the editor text (see
// AppendFileLines). All or nothing: a read that fails half-way, or is
// stopped, adds nothing. Gives what the file held as it was read, so that a
// later save can tell whether someone changed it since.
FileSnapshot LoadFile(FieldTexts& fields, const Progress& progress = {});

// Load File for an editor that keeps its own text (`afterText` when it holds
// some): the lines go to `take` piece by piece (see ReadFileLines), and a
// failure or a stop leaves it to the caller to take them back.
FileSnapshot LoadFileLines(const std::string& fileName, bool afterText, const TakePiece& take,
                           const Progress& progress = {});

// Save File: WriteEditorText of Text1 to the name in Text2; a stopped save
// leaves the file as it was.
void SaveFile(const FieldTexts& fields, const Progress& progress = {});

// Empties all four fields; the number fields are not set back to "1".
void ResetFields(FieldTexts& fields);

}  // namespace fnu
