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

// The core's own words, as a sentence.
QString Sentence(const std::string& text) {
  QString sentence = Text(text);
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
  return Sentence(problem.text);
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
