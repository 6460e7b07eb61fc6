#pragma once

#include <Qsci/qsciscintilla.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnu {

// The multi-line editor: keeps the text as bytes, line ends and all, so that
// what a file loads is exactly what it saves. Valid UTF-8 shows as UTF-8 and
// anything else byte for byte as Latin-1.
class EditorField : public QsciScintilla {
  Q_OBJECT

 public:
  explicit EditorField(QWidget* parent = nullptr);

  // The document's bytes; the view stays valid until the text changes.
  std::string_view bytes() const;
  void setBytes(std::string_view bytes);

  // Searching works on the document's bytes: typed text is encoded as the
  // document shows its text (UTF-8, or Latin-1 for any other bytes), and a
  // replacement changes the bytes of the match and nothing else. Text that
  // the document's encoding cannot hold matches nothing and replaces nothing.
  // Selects the next match after the selection, going round to the start
  // once; false when there is none.
  bool findNext(const QString& what, bool matchCase);
  // Replaces the selection if it is a match, then selects the next match.
  bool replaceSelection(const QString& what, const QString& with, bool matchCase);
  // Replaces every match as one undoable step; gives how many there were,
  // or -1 when the replacement has characters the document cannot hold.
  int replaceAll(const QString& what, const QString& with, bool matchCase);
  int lineCount() const;
  int currentLine() const;  // from 1
  void goToLine(int line);  // from 1

 signals:
  // A local file was dropped on the field; its text is left alone.
  void fileDropped(const QString& path);
  // The user is about to change the text (typing, pasting, undo, replace).
  void edited();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The bytes of typed text as the document holds its text; nothing when
  // the text has characters that its encoding cannot hold.
  std::optional<QByteArray> encode(const QString& text) const;
  bool selectMatch(const QByteArray& what, bool matchCase, long from, long to);
  void appendBytes(std::string_view bytes);
  void noteInsertion(long position, long length);
  void measureInsertedLines();
  void updateWrap();
  void drawWholeFrame();
  void measureByteWidths();
  int estimateWidestLine(std::string_view text) const;

  // A width no line of the document exceeds, in pixels; only grows until the
  // whole text is replaced. Wrapping costs a lot on huge documents, so it is
  // on only while some line may be wider than the field.
  int widestLine_ = 0;
  std::array<std::int32_t, 256> byteWidths_{};
  bool settingText_ = false;
  bool updatingWrap_ = false;
  // Where text went in since the last event was handled.
  struct Range {
    long begin;
    long end;
  };
  std::optional<Range> inserted_;
};

}  // namespace fnu
