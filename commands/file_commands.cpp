#include "commands/file_commands.h"

#include "editor/editor_text.h"

namespace fnu {

FileSnapshot LoadFile(FieldTexts& fields, const Progress& progress) {
  InputFile file(fields.Text2, InputFile::Kind::kRegularOnly);
  AppendFileLines(fields.Text1, file, progress);
  return SnapshotOfRead(file);
}

FileSnapshot LoadFileLines(const std::string& fileName, bool afterText, const TakePiece& take,
                           const Progress& progress) {
  InputFile file(fileName, InputFile::Kind::kRegularOnly);
  ReadFileLines(file, afterText, take, progress);
  return SnapshotOfRead(file);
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
