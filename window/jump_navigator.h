#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "window/nc_words.h"

namespace fnu {

class EditorField;

// Follows jumps: Ctrl+click or F12 on a jump word or its number moves the
// caret to the block it names in the same program, Alt+Left goes back, and
// hovering a jump shows the line it lands on.
class JumpNavigator : public QObject {
  Q_OBJECT

 public:
  explicit JumpNavigator(EditorField* editor);

  // rules null: the text is no program, and nothing is followed.
  void setRules(const NcWordRules* rules) { rules_ = rules; }
  // Moves to the block the jump at `position` names; false when there is
  // no jump there or no single block it names.
  bool follow(long position);
  bool goBack();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::size_t> targetLine(long position) const;

  EditorField* editor_;
  const NcWordRules* rules_ = nullptr;
  std::vector<long> history_;
};

}  // namespace fnu
