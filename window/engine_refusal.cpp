#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

#include "numbering/nc_dialect.h"
#include "numbering/refuse.h"
#include "window/engine.h"

namespace fnu {

namespace {

// Problems named one by one; past these the box counts them.
constexpr std::size_t kShownProblems = 10;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// "18, 25 and 29", with `last` ("and", "or") before the last.
QString Listed(const QStringList& items, const QString& last) {
  if (items.size() < 2) return items.join(QString());
  return items.first(items.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + last +
         QLatin1Char(' ') + items.last();
}

QString LineList(const std::vector<std::size_t>& lines) {
  QStringList numbers;
  for (const std::size_t line : lines) numbers << QString::number(line);
  return Listed(numbers, QCoreApplication::translate("fnu::RefusalMessage", "and"));
}

constexpr const char* kFormContext = "fnu::CoreRefusal";

// The core's patterns (refusal_form), as the translators' tools must see
// them; each must read exactly as the core's.
[[maybe_unused]] constexpr const char* kForms[] = {
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 (%2) jumps to a block number computed while the program runs"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 (%2) names its block by no plain number (a sign, no number, or "
                      "digits split by a blank or comment)"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 (%2) names block N%3 of the program that called this one, which "
                      "cannot be followed from here"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 refers to block N%2 on line %3, whose number this run removes"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "the program shows signs of both %1 and %2, which read its jumps "
                      "differently"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 holds a statement in parentheses as %2 writes them, which %3 "
                      "reads as a comment"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1: cannot tell whether the P and Q of this cycle name blocks (a "
                      "lathe's G70-G73) or not (a mill's)"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 (%2) names a block under %3, whose jumps this program does not "
                      "follow"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 (%2) names a block under %3, not under %4, so where it jumps "
                      "cannot be told"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 already has a block number and %2 reads one number per block"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 would take block number %2, past the largest, %3"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal",
                      "line %1 finds no block number that no kept block carries and no jump "
                      "names"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal", "the starting number %1 is past the largest, %2"),
    QT_TRANSLATE_NOOP("fnu::CoreRefusal", "wrapping needs a starting number of 1 or more"),
};

// The core's words, as a sentence: its pattern in the user's language
// where it gave one, its English text otherwise.
QString Sentence(const RefusedProblem& problem) {
  QString sentence = Text(problem.text);
  if (problem.form != nullptr) {
    const QString form = QCoreApplication::translate(kFormContext, problem.form);
    sentence = Text(FilledForm(form.toStdString(), problem.parts));
  }
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  return sentence + QLatin1Char('.');
}

QString ProblemWords(const RefusedProblem& problem) {
  using Kind = RefusedProblem::Kind;
  switch (problem.kind) {
    case Kind::kNoCarrier:
      return QCoreApplication::translate("fnu::RefusalMessage",
                                         "Line %1 names block N%2, which no line carries.")
          .arg(problem.line)
          .arg(Text(problem.block));
    case Kind::kManyCarriers:
      return QCoreApplication::translate("fnu::RefusalMessage",
                                         "Line %1 names block N%2, which lines %3 all carry.")
          .arg(problem.line)
          .arg(Text(problem.block), LineList(problem.carriers));
    case Kind::kNewNumberShared:
      return QCoreApplication::translate(
                 "fnu::RefusalMessage",
                 "Line %1 names block N%2, which would become N%3, a number lines %4 would all "
                 "carry.")
          .arg(problem.line)
          .arg(Text(problem.block), Text(problem.becomes), LineList(problem.carriers));
    case Kind::kOther:
      break;
  }
  return Sentence(problem);
}

QString DialectTitle(const std::string& name) {
  const std::optional<Dialect> dialect = DialectNamed(name);
  if (!dialect || *dialect == Dialect::kAuto)
    return QCoreApplication::translate("fnu::RefusalMessage", "Auto");
  return QString::fromUtf8(DialectRowOf(*dialect).title);
}

QString RemedyWords(const RefusedProblem& problem) {
  switch (problem.remedy) {
    case Remedy::kKeepReferenced:
      return QCoreApplication::translate(
          "fnu::RefusalMessage", "Rules \u2192 Keep referenced keeps the numbers such jumps name.");
    case Remedy::kLatheOrMill:
      return QCoreApplication::translate(
          "fnu::RefusalMessage",
          "Choose Rules \u2192 Lathe or Rules \u2192 Mill to say which machine the program "
          "is for.");
    case Remedy::kDialect: {
      QStringList titles;
      for (const std::string& name : problem.dialects) titles << DialectTitle(name);
      return QCoreApplication::translate("fnu::RefusalMessage",
                                         "Choose the control in Rules \u2192 Dialect: %1.")
          .arg(Listed(titles, QCoreApplication::translate("fnu::RefusalMessage", "or")));
    }
    case Remedy::kReplace:
      return QCoreApplication::translate(
          "fnu::RefusalMessage",
          "Choose Rules \u2192 Replace to put the new number in place of the old one.");
    case Remedy::kNone:
      break;
  }
  return {};
}

}  // namespace

QString Engine::RefusalMessage(const Refusal& refusal) {
  const std::vector<RefusedProblem>& problems = refusal.problems();
  QStringList lines{QCoreApplication::translate("fnu::RefusalMessage", "Cannot number %1:")
                        .arg(DescribeFile(refusal.fileName()))};
  const std::size_t shown = std::min(problems.size(), kShownProblems);
  for (std::size_t i = 0; i < shown; ++i) lines << ProblemWords(problems[i]);
  const std::size_t more = problems.size() - shown + refusal.more();
  if (more > 0) {
    const int count = static_cast<int>(more);
    lines << QCoreApplication::translate("fnu::RefusalMessage", "... and %n more.", "", count);
  }
  QStringList remedies;
  for (const RefusedProblem& problem : problems) {
    const QString remedy = RemedyWords(problem);
    if (!remedy.isEmpty() && !remedies.contains(remedy)) remedies << remedy;
  }
  if (!remedies.isEmpty()) lines << QString() << remedies;
  return lines.join(u'\n');
}

std::size_t Engine::FirstLineAtFault(const Refusal& refusal) {
  std::size_t first = 0;
  for (const RefusedProblem& problem : refusal.problems()) {
    if (problem.line > 0 && (first == 0 || problem.line < first)) first = problem.line;
  }
  return first;
}

}  // namespace fnu
