#include <algorithm>

#include "numbering/block_number.h"
#include "numbering/nc_comparison.h"

namespace fnu {

namespace check {

void Comparison::noteHeadProblems(std::size_t index) {
  a_.readBlock();
  const LineHead& head = a_.head;
  const bool data = inData_ || check::ParameterEntry(a_.text, head);
  if (a_.facts.endsData) inData_ = false;
  if (a_.facts.startsData) inData_ = true;
  // Parameter numbers are no block numbers, and a conversational program
  // starts at block 0.
  if (data) return;
  for (const check::NumberWord& number : head.numbers) {
    ProgramProblem problem{
        ProgramProblem::Kind::kZeroNumber, index + 1, number.begin, number.end, {}};
    if (number.key == "0" && !conversational_) {
      problem.message = "Block number 0 is no block number to a control";
    } else if (number.key != "0" && (number.key.size() > 300 || std::stod(number.key) > largest_)) {
      problem.kind = ProgramProblem::Kind::kPastLargest;
      problem.message =
          "Block number above the largest the control takes, " + WholeNumberText(largest_);
    } else {
      continue;
    }
    headProblems.push_back(std::move(problem));
  }
  if (head.numberBeforeSkip) {
    headProblems.push_back({ProgramProblem::Kind::kNumberBeforeSkip, index + 1,
                            head.numbers.front().begin, head.numbers.front().end,
                            "The block-skip mark must come before the block number"});
  }
}

// The largest block number of the dialect asked for, or the smallest of
// those of the dialects the program is read as: a warning too many beats a
// program a control refuses.
double Comparison::largest() const {
  if (options_.largest) return *options_.largest;
  double largest = 0;
  for (std::size_t i = 0; i < Controls().size(); ++i) {
    if ((Considered() & ControlBit(i)) == 0) continue;
    const double own = Controls()[i].largest;
    largest = largest == 0 ? own : std::min(largest, own);
  }
  return largest;
}

std::vector<CheckDifference> Comparison::differences() const {
  std::vector<CheckDifference> sorted = differences_;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const CheckDifference& x, const CheckDifference& y) { return x.line < y.line; });
  return sorted;
}

ChangeReport Comparison::report() const {
  ChangeReport report;
  report.difference = difference();
  if (report.difference) return report;
  std::map<std::size_t, LineChanges> lines;
  for (const PairedJump& jump : jumps_) {
    // A block of the caller (kEveryProgram) keeps its number wherever it is;
    // a word that names no block under the program's control is no jump.
    if (!jump.follow || !jump.plain || jump.unsure) continue;
    const std::string oldKey = check::KeyOf(jump.oldText);
    const std::string newKey = check::KeyOf(jump.newText);
    const std::vector<std::size_t>* carriers = Find(after_, *jump.follow, newKey);
    if (jump.oldText != jump.newText) {
      const std::size_t target = carriers->empty() ? 0 : carriers->front() + 1;
      lines[jump.line].jumps.push_back({jump.newBegin, jump.newEnd, jump.words, jump.oldText,
                                        jump.newText, oldKey, newKey, target});
    }
    if (!renumbered_) continue;
    for (std::size_t line : *carriers) {
      const Landing& landing = landings_.at(line);
      std::vector<KeptNumber>& kept = lines[line].kept;
      if (landing.renumbered || !kept.empty()) continue;
      kept.push_back({landing.begin, landing.end, newKey, jump.line + 1});
    }
  }
  for (auto& [index, changes] : lines) {
    if (changes.jumps.empty() && changes.kept.empty()) continue;
    changes.line = index + 1;
    report.lines.push_back(std::move(changes));
  }
  return report;
}

std::vector<ProgramProblem> Comparison::problems() const {
  std::vector<ProgramProblem> found = headProblems;
  for (const PairedJump& jump : jumps_) {
    if (!jump.follow || !jump.plain || *jump.follow == kEveryProgram) continue;
    const std::string key = check::KeyOf(jump.oldText);
    const std::vector<std::size_t>* carriers = Find(before_, *jump.follow, key);
    if (carriers->size() == 1) continue;
    ProgramProblem problem{ProgramProblem::Kind::kMissingTarget, jump.line + 1, jump.newBegin,
                           jump.newEnd, "No line carries block N" + key};
    if (!carriers->empty()) {
      problem.kind = ProgramProblem::Kind::kDoubledTarget;
      problem.message = "Block N" + key + " is on " + LinesText(carriers);
    }
    found.push_back(std::move(problem));
  }
  std::sort(found.begin(), found.end(), [](const ProgramProblem& x, const ProgramProblem& y) {
    return x.line != y.line ? x.line < y.line : x.begin < y.begin;
  });
  return found;
}

}  // namespace check

using check::Comparison;
using check::TextLines;

std::string CheckDifference::message() const {
  return "line " + std::to_string(line) + ", " + word + ": was " + was + ", is " + is;
}

ChangeReport CompareNumbered(std::string_view original, std::string_view numbered,
                             const CheckOptions& options) {
  TextLines a(original);
  TextLines b(numbered);
  Comparison comparison(a, b, options);
  comparison.run();
  return comparison.report();
}

ChangeReport CompareNumbered(int originalFd, const std::string& originalName,
                             std::string_view numbered, const CheckOptions& options) {
  TextLines a(originalFd, originalName);
  TextLines b(numbered);
  Comparison comparison(a, b, options);
  comparison.run();
  return comparison.report();
}

ChangeReport CompareNumberedFiles(int originalFd, const std::string& originalName, int numberedFd,
                                  const std::string& numberedName, const CheckOptions& options) {
  TextLines a(originalFd, originalName);
  TextLines b(numberedFd, numberedName);
  Comparison comparison(a, b, options);
  comparison.run();
  return comparison.report();
}

std::vector<CheckDifference> FindDifferences(std::string_view original, std::string_view numbered,
                                             const CheckOptions& options, std::size_t limit) {
  TextLines a(original);
  TextLines b(numbered);
  Comparison comparison(a, b, options, nullptr, limit);
  comparison.run();
  return comparison.differences();
}

std::vector<CheckDifference> FindDifferences(int originalFd, const std::string& originalName,
                                             int numberedFd, const std::string& numberedName,
                                             const CheckOptions& options, std::size_t limit) {
  TextLines a(originalFd, originalName);
  TextLines b(numberedFd, numberedName);
  Comparison comparison(a, b, options, nullptr, limit);
  comparison.run();
  return comparison.differences();
}

std::optional<CheckDifference> check::CompareLines(TextLines& original, TextLines& numbered,
                                                   const CheckOptions& options,
                                                   const QuietLines* quiet) {
  Comparison comparison(original, numbered, options, quiet);
  comparison.run();
  return comparison.difference();
}

std::vector<ProgramProblem> FindProblems(std::string_view text, const CheckOptions& options) {
  TextLines lines(text);
  Comparison comparison(lines, lines, options);
  comparison.run();
  return comparison.problems();
}

}  // namespace fnu
