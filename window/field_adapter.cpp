#include "window/field_adapter.h"

#include <QLineEdit>

#include "window/failure_message.h"
#include "window/name_bytes.h"

namespace fnu {

namespace {

void ShowText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

UnusableName::UnusableName(const QString& message) : std::runtime_error(message.toStdString()) {}

FieldAdapter::FieldAdapter(EditorField* text1, QLineEdit* text2, QLineEdit* text3, QLineEdit* text4)
    : text1_(text1), text2_(text2), text3_(text3), text4_(text4) {}

std::string FieldAdapter::fileName() const {
  const QString shown = text2_->text();
  if (shown == nameShown_) return nameBytes_;
  if (std::optional<std::string> bytes = TypedNameBytes(shown)) return *bytes;
  throw UnusableName(tr("The name \"%1\" cannot be used: it holds characters that this system's "
                        "language settings cannot write, or that stand for bytes the field cannot "
                        "show.\n\nChoose the file with Ctrl+O, or drop it on the window.")
                         .arg(shown));
}

FieldTexts FieldAdapter::read(bool needFile, bool withEditor) const {
  FieldTexts fields;
  fields.Text2 = fileName();
  if (needFile && fields.Text2.empty()) throw NoFileNamed();
  if (withEditor) fields.Text1 = std::string(text1_->bytes());
  fields.Text3 = text3_->text().toStdString();
  fields.Text4 = text4_->text().toStdString();
  return fields;
}

void FieldAdapter::show(const FieldTexts& fields, bool withEditor, EditorField::Origin origin) {
  if (withEditor) text1_->setBytes(fields.Text1, origin);
  if (fields.Text2 != nameBytes_ || text2_->text() != nameShown_) setFileName(fields.Text2);
  ShowText(text3_, FromCore(fields.Text3));
  ShowText(text4_, FromCore(fields.Text4));
}

void FieldAdapter::setFileName(std::string bytes) {
  nameShown_ = ShownName(bytes);
  nameBytes_ = std::move(bytes);
  ShowText(text2_, nameShown_);
}

QString FieldAdapter::FromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace fnu
