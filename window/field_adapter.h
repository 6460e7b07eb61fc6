#pragma once

#include <QCoreApplication>
#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commands/field_texts.h"
#include "window/editor_field.h"

class QLineEdit;

namespace fnu {

// Thrown when the File field holds a name that no bytes stand for (see
// TypedNameBytes): a save under it would make a second, look-alike file.
class UnusableName : public std::runtime_error {
 public:
  explicit UnusableName(const QString& message);
};

// The one place where the widgets' texts and the core's bytes meet: reads the
// four fields into the texts the commands work on and shows what a command
// left. The File field's name is kept as bytes when it came as bytes.
class FieldAdapter {
  Q_DECLARE_TR_FUNCTIONS(FieldAdapter)

 public:
  FieldAdapter(EditorField* text1, QLineEdit* text2, QLineEdit* text3, QLineEdit* text4);

  // Throws NoFileNamed when `needFile` and the File field is empty, and
  // UnusableName for a name that has no bytes.
  // Without `withEditor` the editor's text is left out, for a command that
  // does not need it: it may be large.
  FieldTexts read(bool needFile, bool withEditor = true) const;
  // The file name's bytes, under the same rules.
  std::string fileName() const;
  void show(const FieldTexts& fields, bool withEditor = true,
            EditorField::Origin origin = EditorField::Origin::kOther);

  // Names a file whose name came as bytes (the command line, a drop, the
  // file dialog): every command uses exactly those bytes.
  void setFileName(std::string bytes);

  // A text of the core (UTF-8) for the widgets.
  static QString FromCore(std::string_view text);

 private:
  EditorField* text1_;
  QLineEdit* text2_;
  QLineEdit* text3_;
  QLineEdit* text4_;
  // The last name given as bytes and its picture in the File field; while
  // the field shows that picture, the name is those bytes.
  std::string nameBytes_;
  QString nameShown_;
};

}  // namespace fnu
