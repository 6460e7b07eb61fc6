#include <QLineEdit>

#include "commands/field_texts.h"
#include "editor/editor_text.h"
#include "files/signals.h"
#include "numbering/nc_dialect.h"
#include "window/editor_field.h"
#include "window/engine.h"
#include "window/name_bytes.h"

namespace fnu {

namespace {

void ShowText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

UnusableName::UnusableName(const QString& message) : std::runtime_error(message.toStdString()) {}

std::string Engine::fileName() const {
  const QString shown = text2_->text();
  if (shown == nameShown_) return nameBytes_;
  if (std::optional<std::string> bytes = TypedNameBytes(shown)) return *bytes;
  throw UnusableName(tr("The name \"%1\" cannot be used: it holds characters that this system's "
                        "language settings cannot write, or that stand for bytes the field cannot "
                        "show.\n\nChoose the file with Ctrl+O, or drop it on the window.")
                         .arg(shown));
}

FieldTexts Engine::readFields(bool needFile, bool withEditor) const {
  FieldTexts fields;
  fields.Text2 = fileName();
  if (needFile && fields.Text2.empty()) throw NoFileNamed();
  if (withEditor) fields.Text1 = std::string(text1_->bytes());
  fields.Text3 = text3_->text().toStdString();
  fields.Text4 = text4_->text().toStdString();
  return fields;
}

void Engine::showFields(const FieldTexts& fields, bool withEditor) {
  if (withEditor) text1_->setBytes(fields.Text1);
  if (fields.Text2 != nameBytes_ || text2_->text() != nameShown_) setFileName(fields.Text2);
  ShowText(text3_, FromCore(fields.Text3));
  ShowText(text4_, FromCore(fields.Text4));
}

void Engine::setFileName(std::string bytes) {
  nameShown_ = ShownName(bytes);
  nameBytes_ = std::move(bytes);
  ShowText(text2_, nameShown_);
}

QString Engine::shownFile() const {
  try {
    return DescribeFile(fileName());
  } catch (const UnusableName&) {
    return QLatin1Char('"') + text2_->text() + QLatin1Char('"');
  }
}

QString Engine::FromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> Engine::ReadFileText(const std::string& name) {
  std::string text;
  try {
    AppendFileLines(text, name);
  } catch (...) {
    return std::nullopt;
  }
  return text;
}

QStringList Engine::ProgramExtensions() {
  QStringList extensions;
  for (const std::string& extension : NcFileExtensions()) {
    extensions << QString::fromStdString(extension);
  }
  return extensions;
}

void Engine::InstallSignalHandlers() { fnu::InstallSignalHandlers(); }

}  // namespace fnu
