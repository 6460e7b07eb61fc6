#pragma once

#include <QMessageBox>
#include <QRect>
#include <vector>

#include "window/engine.h"

class QListWidget;

namespace fnu {

class EditorField;

// The Renumber question, modal as ever, asked so that the preview behind it
// can be read first: the box stands where it hides least of the editor, the
// preview shows the first change, and Show Details lists every change in a
// list whose entries, chosen, bring their line into view behind the box.
class PreviewQuestion : public QMessageBox {
  Q_OBJECT

 public:
  PreviewQuestion(const QString& title, const QString& prompt, EditorField* preview,
                  QWidget* parent);

  void setChanges(std::vector<PreviewChange> changes);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void installList();
  void place();
  void showLine(long line);

  EditorField* preview_;
  std::vector<PreviewChange> changes_;
  QListWidget* list_ = nullptr;
  long line_ = 0;  // the preview's line in view
  QRect placed_;   // where the box stands, frame included; empty until shown
};

}  // namespace fnu
