#include "numbering/refuse.h"

namespace fnu {

namespace {

std::vector<RefusedProblem> WithTexts(std::vector<RefusedProblem> problems) {
  for (RefusedProblem& problem : problems) {
    if (problem.text.empty() && problem.form != nullptr) {
      problem.text = FilledForm(problem.form, problem.parts);
    }
  }
  return problems;
}

std::string FirstMessage(const std::vector<RefusedProblem>& problems) {
  if (problems.empty()) return {};
  const RefusedProblem& first = problems.front();
  const std::string text = first.text.empty() && first.form != nullptr
                               ? FilledForm(first.form, first.parts)
                               : first.text;
  return text + first.hint;
}

}  // namespace

std::string FilledForm(std::string_view form, const std::vector<std::string>& parts) {
  std::string filled;
  filled.reserve(form.size());
  for (std::size_t at = 0; at < form.size(); ++at) {
    const bool mark =
        form[at] == '%' && at + 1 < form.size() && form[at + 1] >= '1' && form[at + 1] <= '9';
    if (!mark) {
      filled += form[at];
      continue;
    }
    const std::size_t part = static_cast<std::size_t>(form[++at] - '1');
    if (part < parts.size()) filled += parts[part];
  }
  return filled;
}

Refusal::Refusal(const std::string& sourceName, std::vector<RefusedProblem> problems,
                 std::size_t more)
    : FileError("Cannot number", sourceName, "", FirstMessage(problems)),
      problems_(WithTexts(std::move(problems))),
      more_(more) {}

void Refuse(const std::string& sourceName, RefusedProblem problem) {
  std::vector<RefusedProblem> problems;
  problems.push_back(std::move(problem));
  throw Refusal(sourceName, std::move(problems));
}

}  // namespace fnu
