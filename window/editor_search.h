#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QsciScintilla;

namespace fnu {

// Find and Replace on the editor's bytes: typed text is encoded as the
// document shows its text (UTF-8, or Latin-1 for any other bytes), and a
// replacement changes the bytes of the match and nothing else. Text that the
// document's encoding cannot hold matches nothing and replaces nothing.
class EditorSearch {
 public:
  explicit EditorSearch(QsciScintilla* editor) : editor_(editor) {}

  // Selects the next match after the selection, going round to the start
  // once; false when there is none.
  bool findNext(const QString& what, bool matchCase);
  // Replaces the selection if it is a match, then selects the next match.
  bool replaceSelection(const QString& what, const QString& with, bool matchCase);
  // Replaces every match as one undoable step; gives how many there were,
  // or -1 when the replacement has characters the document cannot hold.
  int replaceAll(const QString& what, const QString& with, bool matchCase);
  // The bytes of typed text as the document holds its text; nothing when
  // the text has characters that its encoding cannot hold.
  std::optional<QByteArray> encode(const QString& text) const;

 private:
  void setTarget(long from, long to, bool matchCase);
  long searchTarget(const QByteArray& what);
  bool selectMatch(const QByteArray& what, bool matchCase, long from, long to);

  QsciScintilla* editor_;
};

}  // namespace fnu
