#include "window/status_line.h"

#include <QStringList>

namespace fnu {

namespace {

constexpr int kIndent = 2;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("StatusLine"));
  setTextFormat(Qt::PlainText);
  // Top-aligned as the window's labels are, and a little in from the
  // editor's left edge, so that descenders and the first letter keep clear
  // of the line's edges.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setIndent(kIndent);
}

void StatusLine::showReading(const NcTextFacts& facts, bool program, const NumberingRules& rules,
                             const QString& rulesInUse) {
  const QString whole =
      QStringList{dialectWords(facts, program, rules.dialect),
                  machineWords(facts, program, rules.machine), tr("Rules: %1").arg(rulesInUse)}
          .join(QStringLiteral("  \u00b7  "));
  setToolTip(whole);
  // Strictly narrower than the line, as every caption of the window is.
  setText(fontMetrics().elidedText(whole, Qt::ElideRight, width() - 2 * kIndent - 2));
}

QString StatusLine::dialectWords(const NcTextFacts& facts, bool program, Dialect chosen) const {
  if (chosen != Dialect::kAuto) return QString::fromUtf8(DialectRowOf(chosen).title);
  if (!program) return tr("Dialect: Auto");
  return tr("%1 (detected)").arg(QString::fromUtf8(DialectRowOf(facts.reading.settled.dialect).title));
}

QString StatusLine::machineWords(const NcTextFacts& facts, bool program,
                                 NumberingRules::Machine chosen) const {
  if (chosen == NumberingRules::Machine::kLathe) return tr("Lathe");
  if (chosen == NumberingRules::Machine::kMill) return tr("Mill");
  if (program && facts.lathe != facts.mill) {
    return facts.lathe ? tr("Lathe (detected)") : tr("Mill (detected)");
  }
  return tr("Lathe or mill: Auto");
}

}  // namespace fnu
