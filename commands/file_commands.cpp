#include "commands/file_commands.h"

#include "editor/editor_text.h"

namespace fnu {

void LoadFile(FieldTexts& fields, const Progress& progress) {
  AppendFileLines(fields.Text1, fields.Text2, progress);
}

void SaveFile(const FieldTexts& fields, const Progress& progress) {
  WriteEditorText(fields.Text1, fields.Text2, std::nullopt, {}, progress);
}

void ResetFields(FieldTexts& fields) {
  fields.Text1.clear();
  fields.Text2.clear();
  fields.Text3.clear();
  fields.Text4.clear();
}

}  // namespace fnu
