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
M98 Hn and M98 Pp Hn or Qn (Op in the same file), on a lathe the finishing
and roughing cycles' Pn Qn, Okuma's IF [...] Nn and G85-G88 Nn, Siemens'
GOTOF/GOTOB/GOTO/GOTOC n, ISG's $GOTO Nn, also with comments between word
and number (GOTO (END) 30, P(START)10). Labels (NLOOP1, NAME:, LBL 2,
[NAME]) keep their names. A jump that cannot be followed (a computed
target, a signed or missing number, a missing or doubled target, M99 Pn in
a subprogram) stops the run unless --keep-referenced. Lathe cycles are read
as G-code system A or B, or as C when G70/G71 stand alone (inch, metric).

--dialect says which control the programs are for; by default it is told
from the program (Okuma, Siemens, Heidenhain, ISG and LinuxCNC programs
show signs of their control; others are read as Fanuc, Haas and Mitsubishi
write them). A word that names a block only under another control, such as
Okuma's G85 N10 read as Fanuc, stops the run and names that control.
Heidenhain conversational programs are numbered as the control numbers
them: every block, from 0 in steps of 1. "%", program-name and header lines,
G10 ... G11 data and parameter entries (N00100P31515) take no number.

A file written in place (other hard links, an owner a new file cannot get)
keeps its old content in a backup until the write is done. When a kill left
one, ncnum names it and stops before touching anything, unless
--restore-backup or --discard-backup says what to do with it.

Exit codes: 0 done; 1 a file failed, the message names it and the line (with
-o or --in-place that file is left as it was, and nothing of a refused file
is written), or a backup of an interrupted save was found; 2 a usage error.)";

// Prints `text` and returns the exit code: a full disk or a closed pipe must
// not look like success. A text longer than the stream's buffer fails while
// it is put, not at the flush, so the reason is kept from either.
int Print(const std::string& text, std::FILE* out, std::FILE* err) {
  errno = 0;
  std::fputs(text.c_str(), out);
  const int putReason = errno;
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  const int reason = errno != 0 ? errno : putReason != 0 ? putReason : EIO;
  std::fprintf(err, "ncnum: Cannot write \"standard output\": %s\n", ReasonText(reason).c_str());
  return 1;
}

// Shows the options as they are typed: "--backup[=SUFFIX]", "FILE...".
class Formatter : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    if (positional) return "FILE";
    if (option->check_lname("backup")) return "--backup[=SUFFIX]";
    return CLI::Formatter::make_option_name(option, positional);
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    // The value's name only: the parser's own words (TEXT, INT in [1 - 30],
    // Excludes: ...) tell the user nothing the description does not.
    if (option->get_positional() || option->get_type_size() == 0) return "";
    // The parser appends its checks' wording after a ':'.
    const std::string name = option->get_type_name();
    return " " + name.substr(0, name.find(':'));
  }
};

// The command line as parsed, before it becomes settings.
struct CommandLine {
  Settings settings;
  std::deque<bool> switchedOn;  // one per RuleSwitches() entry
  bool updateReferences = false;
  bool fanuc = false;
  int width = 0;
  std::uint64_t maxNumber = 0;
  CLI::Option* max = nullptr;
  std::string lineEnds = "crlf";
  std::string lineRange;
  std::string dialect = "auto";
  bool restoreBackup = false;
  bool discardBackup = false;
  std::vector<std::string> checkPair;  // --check ORIGINAL NUMBERED
  CLI::Option* check = nullptr;
  std::size_t maxDifferences = 20;
  CLI::Option* maxDifferencesOption = nullptr;
};

// "auto|fanuc|haas|...": the value names of --dialect, as its help shows them.
std::string DialectChoices(const std::vector<const char*>& names) {
  std::string choices;
  for (const char* name : names) choices += (choices.empty() ? "" : "|") + std::string(name);
  return choices;
}

void AddRuleOptions(CLI::App& app, CommandLine& line) {
  // The on/off rules come from the one table the window can build its menu from.
  for (const RuleSwitch& rule : RuleSwitches()) {
    line.switchedOn.push_back(false);
    app.add_flag(std::string("--") + rule.name, line.switchedOn.back(), rule.help)->group("Rules");
  }
  app.add_option("--width", line.width, "Pad numbers with zeros to N digits")
      ->check(CLI::Range(1, 30))
      ->type_name("N")
      ->group("Rules");
  line.max = app.add_option("--max", line.maxNumber, "Largest block number; past it an error")
                 ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{999999999999999}))
                 ->type_name("N")
                 ->group("Rules");
  app.add_option("--lines", line.lineRange, "Number only lines FROM-TO (also FROM- or -TO)")
      ->type_name("FROM-TO")
      ->group("Rules");
  app.add_option("--line-ends", line.lineEnds, "crlf (default), lf, or keep each line's own")
      ->check(CLI::IsMember({"crlf", "lf", "keep"}))
      ->type_name("crlf|lf|keep")
      ->group("Rules");
  const std::vector<const char*> names = DialectNames();
  app.add_option("--dialect", line.dialect,
                 "The control the programs are for; default auto: told by the program")
      ->check(CLI::IsMember(std::vector<std::string>(names.begin(), names.end())))
      ->type_name(DialectChoices(names))
      ->group("Rules");
  app.add_flag("--fanuc", line.fanuc, FanucHelp())->group("Rules");
  // Jumps are always followed now; kept so that old scripts still run.
  app.add_flag("--update-references", line.updateReferences)->group("");
}

// The options that say where the numbered text goes: those a check or an
// explanation excludes.
struct OutputOptions {
  CLI::Option* output;
  CLI::Option* inPlace;
};

OutputOptions AddOutputOptions(CLI::App& app, CommandLine& line) {
  Settings& settings = line.settings;
  CLI::Option* output =
      app.add_option("-o,--output", settings.output, "Write to this file instead, replaced whole")
          ->type_name("FILE");
  CLI::Option* inPlace =
      app.add_flag("--in-place", settings.inPlace, "Replace each FILE with its numbered text")
          ->excludes(output);
  app.add_flag("--backup{.bak}", settings.backupSuffix,
               "With --in-place, keep the old file as FILE.bak (--backup=SUFFIX for another)")
      ->needs(inPlace);
  CLI::Option* restore = app.add_flag(
      "--restore-backup", line.restoreBackup,
      "A FILE whose save was interrupted gets its old content back from the backup first");
  app.add_flag("--discard-backup", line.discardBackup,
               "The backup of an interrupted save of a FILE is deleted first; the file stays")
      ->excludes(restore);
  return {output, inPlace};
}

// The options that number nothing: the check of a result and the explanation.
void AddReadingOptions(CLI::App& app, CommandLine& line, const OutputOptions& outputs) {
  line.check = app.add_option("--check", line.checkPair,
                              "Only check that NUMBERED is ORIGINAL with nothing but block "
                              "numbers changed and every jump on its block; exit 0 if so, 1 "
                              "with the differences")
                   ->expected(2)
                   ->type_name("ORIGINAL NUMBERED")
                   ->excludes(outputs.output)
                   ->excludes(outputs.inPlace);
  app.add_flag("--explain", line.settings.explain,
               "Number nothing: say per file the dialect and machine read (and the line that "
               "told them), the jumps found, and what a numbering would refuse")
      ->excludes(outputs.output)
      ->excludes(outputs.inPlace);
  line.maxDifferencesOption =
      app.add_option("--max-differences", line.maxDifferences,
                     "With --check, report at most N differences (default 20)")
          ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
          ->type_name("N")
          ->needs(line.check);
}

void AddOptions(CLI::App& app, CommandLine& line) {
  app.formatter(std::make_shared<Formatter>());
  app.footer(kFooter);
  app.set_version_flag("--version", kNcnumVersion, "Print the version and exit");
  Settings& settings = line.settings;
  app.add_option("FILE", settings.files, "NC program to number (\"-\": standard input)");
  app.add_option("--start", settings.startText, "First block number (default 1)")->type_name("N");
  app.add_option("--increment", settings.incrementText, "Step between block numbers (default 1)")
      ->type_name("N");
  AddReadingOptions(app, line, AddOutputOptions(app, line));
  AddRuleOptions(app, line);
}

// The on/off switches, in the table's order, with the choices that exclude
// each other checked.
void TurnOnSwitches(const CommandLine& line, NumberingRules& rules) {
  int modes = 0, machines = 0;
  for (std::size_t i = 0; i < RuleSwitches().size(); ++i) {
    if (!line.switchedOn[i]) continue;
    const std::string name = RuleSwitches()[i].name;
    modes += name == "only-numbered" || name == "tool-changes" || name == "remove";
    machines += name == "lathe" || name == "mill";
    RuleSwitches()[i].turnOn(rules);
  }
  if (modes > 1) {
    throw UsageError("--only-numbered, --tool-changes and --remove exclude each other");
  }
  if (machines > 1) throw UsageError("--lathe and --mill exclude each other");
}

NumberingRules RulesFrom(const CommandLine& line) {
  NumberingRules rules = line.fanuc ? NumberingRules::Fanuc() : NumberingRules();
  TurnOnSwitches(line, rules);
  rules.width = line.width;
  if (line.max->count() > 0) rules.max = static_cast<double>(line.maxNumber);
  if (!line.lineRange.empty()) ReadLineRange(line.lineRange, rules);
  rules.lineEnds = line.lineEnds == "lf"     ? NumberingRules::LineEnds::kLf
                   : line.lineEnds == "keep" ? NumberingRules::LineEnds::kKeep
                                             : NumberingRules::LineEnds::kCrLf;
  rules.dialect = *DialectNamed(line.dialect);
  if (rules.wrap && !rules.max) throw UsageError("--wrap needs --max");
  if (line.updateReferences && !rules.movesBlockNumbers()) {
    throw UsageError("--update-references needs --replace");
  }
  return rules;
}

// The number texts and the files, as the rules will use them.
void CheckSettings(Settings& settings) {
  for (const auto& [name, text] : {std::pair{"--start", &settings.startText},
                                   std::pair{"--increment", &settings.incrementText}}) {
    if (!IsNumberText(*text)) {
      throw UsageError(std::string(name) + ": \"" + *text + "\" is not a number");
    }
  }
  // Like the window's empty number fields.
  if (settings.startText.empty()) settings.startText = "1";
  if (settings.incrementText.empty()) settings.incrementText = "1";
  const NumberingRules& rules = settings.rules;
  const double start = std::round(FieldValue(settings.startText));
  if (rules.max && start > *rules.max) {
    throw UsageError("--start " + WholeNumberText(start) + " is past the largest block number, " +
                     WholeNumberText(*rules.max));
  }
  if (rules.wrap && start < 1) throw UsageError("--wrap needs a --start of 1 or more");
  if (settings.files.empty()) settings.files.push_back("-");
  if (settings.inPlace &&
      std::find(settings.files.begin(), settings.files.end(), "-") != settings.files.end()) {
    throw UsageError("--in-place needs files, not standard input");
  }
}

}  // namespace

int RunNcnum(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Puts block numbers (N10, N20, ...) on the lines of NC programs. Reads each FILE, or\n"
      "standard input when there is none or FILE is \"-\", and writes the numbered text to\n"
      "standard output. Without options, the rules are those of the window's Renumber.",
      "ncnum");
  CommandLine line;
  AddOptions(app, line);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    line.settings.rules = RulesFrom(line);
    if (line.restoreBackup) line.settings.interruptedSave = Settings::InterruptedSave::kRestore;
    if (line.discardBackup) line.settings.interruptedSave = Settings::InterruptedSave::kDiscard;
    if (line.check->count() > 0 && !line.settings.files.empty()) {
      throw UsageError("--check takes its two files and no other");
    }
    if (line.check->count() > 0 && line.checkPair[0] == "-" && line.checkPair[1] == "-") {
      throw UsageError("--check reads standard input for one of its files only");
    }
    if (line.check->count() == 0) CheckSettings(line.settings);
    if (line.restoreBackup) line.settings.interruptedSave = Settings::InterruptedSave::kRestore;
    if (line.discardBackup) line.settings.interruptedSave = Settings::InterruptedSave::kDiscard;
  } catch (const CLI::CallForHelp&) {
    return Print(app.help(), out, err);
  } catch (const CLI::CallForVersion&) {
    return Print(std::string(kNcnumVersion) + "\n", out, err);
  } catch (const std::exception& usage) {
    std::fprintf(err, "ncnum: %s\nRun \"ncnum --help\" to see the options.\n", usage.what());
    return 2;
  }
  if (line.check->count() > 0) {
    return CheckPair(line.checkPair[0], line.checkPair[1], line.settings.rules, line.maxDifferences,
                     in, out, err);
  }
  if (line.settings.explain) return Explain(line.settings, in, out, err);
  return Number(line.settings, in, out, err);
}

}  // namespace fnu
