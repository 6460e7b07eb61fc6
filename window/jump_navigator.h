#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "window/engine.h"

namespace fnu {

class EditorField;

// Follows jumps: Ctrl+click or F12 on a jump word, its number or the label
// it names moves the caret to the block or label it names in the same
// program, Alt+Left goes back to the jump, and hovering a jump shows the
// line it lands on.
class JumpNavigator : public QObject {
  Q_OBJECT

 public:
  explicit JumpNavigator(EditorField* editor);

  // reading null: the text is no program, and nothing is followed.
  void setReading(const NcReading* reading) { reading_ = reading; }
  // Moves to the block the jump at `position` names; false when there is
  // no jump there or no single block it names.
  bool follow(long position);
  bool goBack();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::size_t> targetLine(long position) const;

  EditorField* editor_;
  const NcReading* reading_ = nullptr;
  // Where each jump followed was, to go back to.
  std::vector<long> history_;
};

}  // namespace fnu
