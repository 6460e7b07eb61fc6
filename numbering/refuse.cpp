#include "numbering/refuse.h"

namespace fnu {

namespace {

// The problem's words: its own text, or its pattern filled in.
std::string TextOf(const RefusedProblem& problem) {
  if (!problem.text.empty() || problem.form == nullptr) return problem.text;
  return FilledForm(problem.form, problem.parts);
}

std::vector<RefusedProblem> WithTexts(std::vector<RefusedProblem> problems) {
  for (RefusedProblem& problem : problems) problem.text = TextOf(problem);
  return problems;
}

std::string FirstMessage(const std::vector<RefusedProblem>& problems) {
  return problems.empty() ? std::string() : TextOf(problems.front()) + problems.front().hint;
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
