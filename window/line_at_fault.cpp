#include "window/line_at_fault.h"

#include <QObject>
#include <optional>

#include "window/document_text.h"
#include "window/editor_field.h"
#include "window/engine.h"

namespace fnu {

namespace {

// The editor's line (from 0) on which the file's first line stands, if the
// editor shows the file as Load File puts it there.
std::optional<long> FileStart(const EditorField* editor, const std::string& fileName) {
  const std::optional<std::string> read = Engine::ReadFileText(fileName);
  if (!read) return std::nullopt;
  const std::string& file = *read;
  const std::string_view shown = DocumentText(editor);
  if (shown == file) return 0;
  const std::size_t below = file.size() + 2;
  if (shown.size() < below || shown.substr(shown.size() - below, 2) != "\r\n" ||
      shown.substr(shown.size() - file.size()) != file) {
    return std::nullopt;
  }
  const long above = editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                           static_cast<unsigned long>(shown.size() - file.size()));
  return above;
}

// The file's own line numbers beside its lines, as the refusal counts them,
// also where the file stands below other text. Only the lines on screen get
// their number, so that a program of millions of lines costs nothing more.
// Gone with the next text: its lines are no longer those the refusal named.
class FileLineNumbers : public QObject {
 public:
  FileLineNumbers(EditorField* editor, long start)
      : QObject(editor), editor_(editor), start_(start) {
    const long lines = editor->SendScintilla(QsciScintilla::SCI_GETLINECOUNT) - start;
    // The field is made without margins.
    editor->setMargins(1);
    editor->SendScintilla(QsciScintilla::SCI_SETMARGINTYPEN, 0UL,
                          static_cast<long>(QsciScintilla::SC_MARGIN_RTEXT));
    // Room for the largest number and a digit more, in the margin's own font.
    const QByteArray digits(QByteArray::number(static_cast<qlonglong>(lines)).size() + 1, '0');
    const long width = editor->SendScintilla(
        QsciScintilla::SCI_TEXTWIDTH, static_cast<unsigned long>(QsciScintilla::STYLE_LINENUMBER),
        digits.constData());
    editor->setMarginWidth(0, static_cast<int>(width > 0 ? width : 8 * digits.size()));
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, &FileLineNumbers::number);
    connect(editor, &EditorField::textSet, this, &FileLineNumbers::remove);
    number();
  }

 private:
  void number() {
    const long top = editor_->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
    const long rows = editor_->SendScintilla(QsciScintilla::SCI_LINESONSCREEN) + 1;
    const long lines = editor_->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
    for (long row = top; row < top + rows; ++row) {
      const long line = editor_->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, row);
      if (line >= lines) break;
      const QByteArray text = line >= start_ ? QByteArray::number(line - start_ + 1) : QByteArray();
      editor_->SendScintilla(QsciScintilla::SCI_MARGINSETTEXT, static_cast<unsigned long>(line),
                             text.constData());
      editor_->SendScintilla(QsciScintilla::SCI_MARGINSETSTYLE, static_cast<unsigned long>(line),
                             static_cast<long>(QsciScintilla::STYLE_LINENUMBER));
    }
  }

  void remove() {
    editor_->SendScintilla(QsciScintilla::SCI_MARGINTEXTCLEARALL);
    editor_->setMarginWidth(0, 0);
    editor_->setMargins(0);
    deleteLater();
    disconnect(editor_, nullptr, this, nullptr);
  }

  EditorField* editor_;
  long start_;
};

}  // namespace

bool ShowLineAtFault(EditorField* editor, std::size_t line, const std::string& fileName) {
  if (line == 0) return false;
  const std::optional<long> start = FileStart(editor, fileName);
  if (!start) return false;
  new FileLineNumbers(editor, *start);
  editor->goToLine(static_cast<int>(*start + static_cast<long>(line)));
  return true;
}

}  // namespace fnu
