#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>
#include <vector>

#include "window/nc_words.h"

namespace fnu {

// Colours an NC program by the words of its lines. Only the lines on screen
// and a screenful either side are styled, whatever the editor asks for, so
// that a program of millions of lines loads as fast as plain text; scrolling
// styles the lines that come into view.
class NcLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit NcLexer(QObject* parent = nullptr);

  const char* language() const override { return "NC"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  void setEditor(QsciScintilla* editor) override;

  // How the words are read: the dialect's forms, lathe cycles on or off.
  void setRules(const NcWordRules& rules);
  // Chooses the colours for the editor's palette: darker ones on a light
  // background, lighter ones on a dark one. The font stays the editor's.
  void followEditorLook();
  // Styles the lines in view now, for a text just set or a view just moved.
  void styleVisibleLines();

  static int styleOf(NcWordKind kind) { return static_cast<int>(kind); }

 private:
  void styleLines(long firstLine, long lastLine);

  NcWordRules rules_;
  std::vector<NcWord> words_;
  QFont font_;
  QColor text_;
  QColor paper_;
  bool dark_ = false;
};

}  // namespace fnu
