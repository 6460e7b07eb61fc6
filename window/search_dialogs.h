#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <optional>

#include "window/editor_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fnu {

class EditorField;
class LongReplace;

// Find and Replace: a small box beside the window, not part of its layout,
// that stays open while the user works in the editor.
class FindDialog : public QDialog {
  Q_OBJECT

 public:
  FindDialog(EditorField* editor, QWidget* parent);

  // Shows the box with or without its replace row, the search text selected.
  void open(bool replacing);
  // F3: the last search again, or the box when nothing was searched yet.
  void findNext();
  // Replace All through `replacer`, with progress and Cancel.
  void replaceAllWith(LongReplace* replacer) { long_ = replacer; }

 private:
  void nameControls();
  // The rows: find, replace, the options, the status. `next` and `close`
  // are no members: nothing but their clicks needs them.
  void layOut(QPushButton* next, QPushButton* close);
  void placeBesideEditor();
  void replace();
  void replaceAll();
  // How many were replaced; -1 when the text cannot hold the replacement,
  // nothing when the replacement was stopped and the text is as before.
  std::optional<long long> replaceEvery();
  void report(bool found);

  EditorField* editor_;
  EditorSearch search_;
  LongReplace* long_ = nullptr;
  QLineEdit* findWhat_;
  QLineEdit* replaceWith_;
  QLabel* replaceLabel_;
  QCheckBox* matchCase_;
  QPushButton* replace_;
  QPushButton* replaceAll_;
  QLabel* status_;
};

// Asks for a line number and moves the editor's caret there.
void AskGoToLine(EditorField* editor, QWidget* parent);

}  // namespace fnu
