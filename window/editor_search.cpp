#include "window/editor_search.h"

#include <Qsci/qsciscintilla.h>

namespace fnu {

std::optional<QByteArray> EditorSearch::encode(const QString& text) const {
  if (editor_->isUtf8()) return text.toUtf8();
  // Latin-1 would quietly turn any other character into '?', which would
  // then be searched for, or written into the program.
  QByteArray bytes = text.toLatin1();
  if (QString::fromLatin1(bytes) != text) return std::nullopt;
  return bytes;
}

void EditorSearch::setTarget(long from, long to, bool matchCase) {
  editor_->SendScintilla(
      QsciScintilla::SCI_SETSEARCHFLAGS,
      matchCase ? static_cast<unsigned long>(QsciScintilla::SCFIND_MATCHCASE) : 0UL);
  editor_->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
}

long EditorSearch::searchTarget(const QByteArray& what) {
  return editor_->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET,
                                static_cast<unsigned long>(what.size()), what.constData());
}

bool EditorSearch::selectMatch(const QByteArray& what, bool matchCase, long from, long to) {
  setTarget(from, to, matchCase);
  const long found = searchTarget(what);
  if (found < 0) return false;
  const long end = editor_->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
  editor_->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(found), end);
  editor_->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
  return true;
}

bool EditorSearch::findNext(const QString& what, bool matchCase) {
  const QByteArray bytes = encode(what).value_or(QByteArray());
  if (bytes.isEmpty()) return false;
  const long length = editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  const long from = editor_->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
  return selectMatch(bytes, matchCase, from, length) || selectMatch(bytes, matchCase, 0, from);
}

bool EditorSearch::replaceSelection(const QString& what, const QString& with, bool matchCase) {
  const QByteArray bytes = encode(what).value_or(QByteArray());
  const std::optional<QByteArray> replacement = encode(with);
  if (bytes.isEmpty() || !replacement) return false;
  const long begin = editor_->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
  const long end = editor_->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
  // Only a selection that is itself a match is replaced, so that a click
  // elsewhere in the text never turns Replace into an overwrite.
  setTarget(begin, end, matchCase);
  const long found = searchTarget(bytes);
  if (found == begin && editor_->SendScintilla(QsciScintilla::SCI_GETTARGETEND) == end) {
    editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET,
                           static_cast<unsigned long>(replacement->size()),
                           replacement->constData());
    const long after = editor_->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
    editor_->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(after), after);
  }
  return findNext(what, matchCase);
}

int EditorSearch::replaceAll(const QString& what, const QString& with, bool matchCase) {
  const QByteArray bytes = encode(what).value_or(QByteArray());
  const std::optional<QByteArray> replacement = encode(with);
  if (!replacement) return -1;
  if (bytes.isEmpty()) return 0;
  editor_->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
  int count = 0;
  long from = 0;
  for (;;) {
    setTarget(from, editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH), matchCase);
    if (searchTarget(bytes) < 0) break;
    editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET,
                           static_cast<unsigned long>(replacement->size()),
                           replacement->constData());
    // Past the replacement, so that a replacement holding the searched
    // text is not replaced again.
    from = editor_->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
    ++count;
  }
  editor_->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
  return count;
}

}  // namespace fnu
