#include "ncnum/ncnum.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <deque>

#include "files/file_error.h"
#include "ncnum/check.h"
#include "ncnum/settings.h"
#include "numbering/block_number.h"

namespace fnu {

namespace {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number as the command line takes it: blanks around it, an optional sign,
// digits with an optional point. The window reads "12abc" as 12; here a typo
// such as "l0" or "abc" must not quietly number from 0 or 1.
bool IsNumberText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;  // empty: 1, like an empty field
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::size_t at = 0;
  if (text[at] == '+' || text[at] == '-') ++at;
  std::size_t digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  }
  return digits > 0 && at == text.size();
}

// "FROM-TO", "FROM-" or "-TO": 1-based, both ends included.
void ReadLineRange(const std::string& text, NumberingRules& rules) {
  const std::size_t dash = text.find('-');
  const auto read = [&](std::string_view part) -> std::uintmax_t {
    if (part.empty()) return 0;
    if (!std::all_of(part.begin(), part.end(), IsDigit) || part.size() > 18 ||
        std::stoull(std::string(part)) == 0) {
      throw UsageError("--lines: \"" + text + "\" is not FROM-TO with line numbers from 1");
    }
    return std::stoull(std::string(part));
  };
  if (dash == std::string::npos || text == "-") {
    throw UsageError("--lines: \"" + text + "\" is not FROM-TO, FROM- or -TO");
  }
  rules.firstLine = read(std::string_view(text).substr(0, dash));
  rules.lastLine = read(std::string_view(text).substr(dash + 1));
  if (rules.lastLine != 0 && rules.firstLine > rules.lastLine) {
    throw UsageError("--lines: the range " + text + " holds no line");
  }
}

std::string FanucHelp() {
  std::string help = "The usual set for Fanuc-family controls:";
  for (const char* name : FanucPreset()) help += std::string(" --") + name;
  return help + " --max " + WholeNumberText(kFanucLargest);
}

constexpr const char* kFooter = R"(
Examples:
  ncnum --start 10 --increment 10 part.nc > numbered.nc   what the window's Renumber writes
  ncnum --fanuc --start 10 --increment 10 --in-place --backup *.nc
  ncnum --fanuc --keep-referenced macro.nc      jump targets keep their numbers
  ncnum --remove --keep-referenced -o bare.nc part.nc
  ncnum --check part.nc numbered.nc            numbered.nc is part.nc renumbered, jumps kept
  ncnum --fanuc --only-numbered --restart-per-program programs.nc
  cam-post ... | ncnum --fanuc --width 4 -o part.nc

With --replace or --remove (both in --fanuc), every jump follows its block:
GOTO n, IF [...] GOTO n, M97 Pn, M96 Pn, M99 Pn in a program ending in M30,
M98 Hn and M98 Pp Hn (Op in the same file), and on a lathe G70-G73 Pn Qn,
also with comments between word and number (GOTO (END) 30, P(START)10).
A jump that cannot be followed (a computed target, a signed or missing
number, a missing or doubled target, M99 Pn in a subprogram) stops the run
unless --keep-referenced. Lathe cycles are read as G-code system A: do not
renumber a system B or C program with --replace or --remove, where G74/G75
P/Q may name blocks.

Exit codes: 0 done; 1 a file failed, the message names it and the line (with
-o or --in-place that file is left as it was, and nothing of a refused file
is written); 2 a usage error.)";

// The exit code for text printed to standard output: a full disk or a
// closed pipe must not look like success.
// `earlier`: the reason a write before failed, when the help text outgrew
// the stream's buffer.
int Written(std::FILE* out, std::FILE* err, int earlier = 0) {
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  const int reason = earlier != 0 ? earlier : errno;
  std::fprintf(err, "ncnum: Cannot write \"standard output\": %s\n",
               ReasonText(reason != 0 ? reason : EIO).c_str());
  return 1;
}

}  // namespace

int RunNcnum(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Puts block numbers (N10, N20, ...) on the lines of NC programs. Reads each FILE, or\n"
      "standard input when there is none or FILE is \"-\", and writes the numbered text to\n"
      "standard output. Without options, the rules are those of the window's Renumber.",
      "ncnum");
  app.footer(kFooter);
  app.set_version_flag("--version", kNcnumVersion, "Print the version and exit");
  Settings settings;
  bool updateReferences = false, fanuc = false;
  int width = 0;
  std::uint64_t maxNumber = 0;
  std::string lineEnds = "crlf";
  std::string lineRange;

  app.add_option("FILE", settings.files, "NC program to number (\"-\": standard input)");
  app.add_option("--start", settings.startText, "First block number (default 1)");
  app.add_option("--increment", settings.incrementText, "Step between block numbers (default 1)");
  CLI::Option* output =
      app.add_option("-o,--output", settings.output, "Write to this file instead, replaced whole");
  CLI::Option* inPlace =
      app.add_flag("--in-place", settings.inPlace, "Replace each FILE with its numbered text")
          ->excludes(output);
  std::vector<std::string> checkPair;
  CLI::Option* check =
      app.add_option("--check", checkPair,
                     "Only check that NUMBERED is ORIGINAL with nothing but block numbers "
                     "changed and every jump on its block; exit 0 if so, 1 with the first "
                     "difference")
          ->expected(2)
          ->type_name("ORIGINAL NUMBERED")
          ->excludes(output)
          ->excludes(inPlace);
  app.add_flag("--backup{.bak}", settings.backupSuffix,
               "With --in-place, keep the old file as FILE.bak (--backup=SUFFIX for another)")
      ->needs(inPlace);

  // The on/off rules come from the one table the window can build its menu from.
  std::deque<bool> switchedOn;
  for (const RuleSwitch& rule : RuleSwitches()) {
    switchedOn.push_back(false);
    app.add_flag(std::string("--") + rule.name, switchedOn.back(), rule.help)->group("Rules");
  }
  app.add_option("--width", width, "Pad numbers with zeros to N digits")
      ->check(CLI::Range(1, 30))
      ->group("Rules");
  CLI::Option* max = app.add_option("--max", maxNumber, "Largest block number; past it an error")
                         ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{999999999999999}))
                         ->group("Rules");
  app.add_option("--lines", lineRange, "Number only lines FROM-TO (also FROM- or -TO)")
      ->group("Rules");
  app.add_option("--line-ends", lineEnds, "crlf (default), lf, or keep each line's own")
      ->check(CLI::IsMember({"crlf", "lf", "keep"}))
      ->group("Rules");
  app.add_flag("--fanuc", fanuc, FanucHelp())->group("Rules");
  // Jumps are always followed now; kept so that old scripts still run.
  app.add_flag("--update-references", updateReferences)->group("");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);

    NumberingRules& rules = settings.rules;
    if (fanuc) rules = NumberingRules::Fanuc();
    int modes = 0, machines = 0;
    for (std::size_t i = 0; i < RuleSwitches().size(); ++i) {
      if (!switchedOn[i]) continue;
      const std::string name = RuleSwitches()[i].name;
      modes += name == "only-numbered" || name == "tool-changes" || name == "remove";
      machines += name == "lathe" || name == "mill";
      RuleSwitches()[i].turnOn(rules);
    }
    if (modes > 1)
      throw UsageError("--only-numbered, --tool-changes and --remove exclude each other");
    if (machines > 1) throw UsageError("--lathe and --mill exclude each other");
    rules.width = width;
    if (max->count() > 0) rules.max = static_cast<double>(maxNumber);
    if (!lineRange.empty()) ReadLineRange(lineRange, rules);
    rules.lineEnds = lineEnds == "lf"     ? NumberingRules::LineEnds::kLf
                     : lineEnds == "keep" ? NumberingRules::LineEnds::kKeep
                                          : NumberingRules::LineEnds::kCrLf;
    if (rules.wrap && !rules.max) throw UsageError("--wrap needs --max");
    if (updateReferences && !rules.movesBlockNumbers()) {
      throw UsageError("--update-references needs --replace");
    }
    for (const auto& [name, text] : {std::pair{"--start", &settings.startText},
                                     std::pair{"--increment", &settings.incrementText}}) {
      if (!IsNumberText(*text))
        throw UsageError(std::string(name) + ": \"" + *text + "\" is not a number");
    }
    // Like the window's empty number fields.
    if (settings.startText.empty()) settings.startText = "1";
    if (settings.incrementText.empty()) settings.incrementText = "1";
    const double start = std::round(FieldValue(settings.startText));
    if (rules.max && start > *rules.max) {
      throw UsageError("--start " + WholeNumberText(start) + " is past the largest block number, " +
                       WholeNumberText(*rules.max));
    }
    if (rules.wrap && start < 1) throw UsageError("--wrap needs a --start of 1 or more");
    if (check->count() > 0 && !settings.files.empty()) {
      throw UsageError("--check takes its two files and no other");
    }
    if (check->count() > 0) return CheckPair(checkPair[0], checkPair[1], rules, out, err);
    if (settings.files.empty()) settings.files.push_back("-");
    if (settings.inPlace &&
        std::find(settings.files.begin(), settings.files.end(), "-") != settings.files.end()) {
      throw UsageError("--in-place needs files, not standard input");
    }
  } catch (const CLI::CallForHelp&) {
    errno = 0;
    const int failed = std::fputs(app.help().c_str(), out) == EOF ? errno : 0;
    return Written(out, err, failed);
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", kNcnumVersion);
    return Written(out, err);
  } catch (const std::exception& usage) {
    std::fprintf(err, "ncnum: %s\nRun \"ncnum --help\" to see the options.\n", usage.what());
    return 2;
  }
  return Number(settings, in, out, err);
}

}  // namespace fnu
