#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <functional>
#include <optional>
#include <string_view>

#include "window/buffer_hold.h"
#include "window/line_widths.h"

namespace fnu {

class FileDrops;

// The multi-line editor: keeps the text as bytes, line ends and all, so that
// what a file loads is exactly what it saves. Valid UTF-8 shows as UTF-8 and
// anything else byte for byte as Latin-1.
class EditorField : public QsciScintilla {
  Q_OBJECT

 public:
  // What a new text is, for those who colour or mark it.
  enum class Origin { kOther, kLoaded, kPreview };

  explicit EditorField(QWidget* parent = nullptr);
  ~EditorField() override;

  // The Scintilla component itself, for lexers, indicators and navigation.
  QsciScintilla* scintilla() { return this; }

  // The document's bytes, on the window's thread; the view stays valid
  // until the text changes.
  std::string_view bytes() const;
  // The same for a reader on another thread, under a hold that every change
  // of the document waits for (BufferReaders::hold tells what `stop` does).
  // Taken on the window's thread.
  BufferHold holdBytes(std::function<void()> stop = {});
  void setBytes(std::string_view bytes, Origin origin = Origin::kOther);
  // Runs `change`, which changes the document or moves its buffer through
  // the component's own calls, once every reader of the buffer has let go,
  // and past the read-only lock.
  void changeInPlace(const std::function<void()>& change);

  // Loading a file in pieces, so that its text is never held twice: after
  // beginLoad, appendPiece adds each piece below the text; finishLoad ends
  // the load, abandonLoad takes every piece back. `expected` is how many
  // bytes will come, as far as known. A piece the editor has no memory for
  // throws std::bad_alloc instead of going missing.
  void beginLoad(std::size_t expected);
  void appendPiece(std::string_view piece);
  // What appendPiece needs to know of a piece of whole lines, found on any
  // thread so that the window's thread only adds it.
  struct PieceFacts {
    bool utf8 = true;
    int widest = 0;  // the widest line's width in pixels
  };
  PieceFacts measure(std::string_view piece) const;
  void appendPiece(std::string_view piece, const PieceFacts& facts);
  void finishLoad();
  void abandonLoad();

  // A text shown in place of the current one, as a renumber's preview:
  // the first beginReplacing keeps the current text aside, appendPiece adds
  // the new one, finishReplacing ends it; putBackKept shows the kept text
  // again, dropKept lets it go.
  void beginReplacing(std::size_t expected);
  // Makes ready, not shown, the document the next beginReplacing fills, for
  // about `expected` bytes: faulting in a huge buffer takes long, and can be
  // done while other work runs. dropPrepared lets it go unused.
  void prepareReplacing(std::size_t expected);
  void dropPrepared();
  void finishReplacing(Origin origin);
  void putBackKept();
  void dropKept();

  int lineCount() const;
  int currentLine() const;  // from 1
  void goToLine(int line);  // from 1

 signals:
  // A local file was dropped on the field (its name's bytes); the text is
  // left alone.
  void fileDropped(const QByteArray& name);
  // A file's text was loaded into the field, or a renumber's preview shown.
  void textLoaded();
  void previewShown();
  // A new text was set, whatever its origin.
  void textSet();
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
  class OwnChange;

  void setUpPlainTextBox();
  void showWhereTheViewIs();
  // Hears of every change before it is made, the user's own included.
  void watchChanges();

  // A new, empty document of room for `bytes`, shown in place of the
  // current one (which goes unless something else holds it).
  void showNewDocument(std::size_t bytes);
  long createDocument(std::size_t bytes);
  void replaceBytes(std::string_view bytes);
  void appendBytes(std::string_view bytes, const PieceFacts& facts);
  void announce(Origin origin);
  void noteInsertion(long position, long length);
  void measureInsertedLines();
  void updateWrap();

  // Who reads the document's buffer in place on other threads.
  BufferReaders readers_;
  LineWidths widths_;
  FileDrops* drops_;
  // Creates the documents the field shows (see createDocument).
  QsciScintillaBase* maker_ = nullptr;
  // A width no line of the document exceeds, in pixels; only grows until the
  // whole text is replaced. Wrapping costs a lot on huge documents, so it is
  // on only while some line may be wider than the field.
  int widestLine_ = 0;
  bool settingText_ = false;
  // The document made ready by prepareReplacing, and its room.
  long prepared_ = 0;
  std::size_t preparedBytes_ = 0;
  // The document kept aside while another is shown, and its widest line.
  long kept_ = 0;
  int keptWidest_ = 0;
  // Where the load in hand began, and the code page before it.
  long loadStart_ = 0;
  int loadCodePage_ = 0;
  bool updatingWrap_ = false;
  // Where text went in since the last event was handled.
  struct Range {
    long begin;
    long end;
  };
  std::optional<Range> inserted_;
};

}  // namespace fnu
