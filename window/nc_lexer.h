#pragma once

#include <QColor>
#include <QObject>
#include <optional>
#include <vector>

#include "window/engine.h"

class QsciScintilla;

namespace fnu {

// Colours an NC program by the words of its lines. Only the lines on screen
// and a screenful either side are coloured, and the colours are drawn as
// text-colour indicators rather than Scintilla styles: a style buffer costs a
// byte for every byte of text and a third more time to load a program of
// millions of lines, while indicators cost only for the lines in view.
class NcLexer : public QObject {
  Q_OBJECT

 public:
  explicit NcLexer(QsciScintilla* editor);

  // How the words are read: the dialect's forms, lathe cycles on or off.
  void setReading(const NcReading& reading);
  // On: the lines in view from `firstLine` on are coloured, now and whenever
  // the view moves or the text changes. Off: every colour goes.
  void setActive(bool active, long firstLine = 0);
  bool active() const { return active_; }
  // Chooses the colours for the editor's page: darker ones on a light page,
  // lighter ones on a dark one. The font is the editor's throughout. Done
  // again whenever the desktop's palette changes.
  void followEditorLook();
  // Colours the lines in view, unless they are coloured already.
  void styleVisibleLines();
  // The kind of word a byte of the text was coloured as.
  NcWordKind kindAt(long position) const;
  QColor colour(NcWordKind kind) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void styleLines(long firstLine, long lastLine);
  Continued continuedAt(long line);
  std::string_view lineText(long line) const;
  void clearAll();

  QsciScintilla* editor_;
  NcLineReader reader_;
  std::vector<NcWord> words_;
  bool active_ = false;
  long firstLine_ = 0;
  bool dark_ = false;
  // What is coloured: the lines and whether the text changed since.
  long firstStyled_ = -1;
  long lastStyled_ = -1;
  bool stale_ = true;
};

}  // namespace fnu
