#include "ncnum/ncnum.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "editor/file_error.h"
#include "editor/line_file.h"
#include "numbering/line_numberer.h"

namespace fnu {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStandardInput = "standard input";

struct Settings {
  std::vector<std::string> files;
  std::string startText = "1";
  std::string incrementText = "1";
  std::string output;
  bool inPlace = false;
  std::string backupSuffix;  // empty: no backup
  NumberingRules rules;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers one input into `out`. Standard input is read once; a file that
// needs two passes (to follow references) is simply read twice.
void NumberInto(const std::string& file, std::FILE* in, const Settings& settings, OutputFile& out) {
  const bool fromStandardInput = file == "-";
  const std::string shownName = fromStandardInput ? kStandardInput : file;
  LineNumberer numberer(shownName, settings.startText, settings.incrementText, settings.rules);
  const auto open = [&]() {
    return fromStandardInput ? std::make_unique<InputFile>(in, shownName)
                             : std::make_unique<InputFile>(file);
  };
  if (!settings.rules.updateReferences) {
    auto input = open();
    LineReader lines(*input);
    numberer.writeAll(lines, out);
    return;
  }
  std::optional<std::string> contents;
  if (fromStandardInput) contents = ReadWholeFile(*open());
  {
    auto input = contents ? nullptr : open();
    LineReader lines = contents ? LineReader(*contents) : LineReader(*input);
    std::string_view line;
    while (lines.next(line)) numberer.learn(line);
  }
  numberer.finishLearning();
  auto input = contents ? nullptr : open();
  LineReader lines = contents ? LineReader(std::move(*contents)) : LineReader(*input);
  numberer.writeAll(lines, out);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a != "-" && b != "-" && fs::equivalent(a, b, error);
}

// Runs the numbering as the settings say and reports each failure on `err`.
int Number(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err) {
  int exitCode = 0;
  const auto report = [&](const std::exception& failure) {
    std::fprintf(err, "ncnum: %s\n", failure.what());
    exitCode = 1;
  };

  if (settings.inPlace) {
    // Each file on its own: one that fails is left as it was, the others go on.
    for (const std::string& file : settings.files) {
      try {
        if (!settings.backupSuffix.empty()) {
          std::error_code error;
          fs::copy_file(file, file + settings.backupSuffix, fs::copy_options::overwrite_existing,
                        error);
          if (error) {
            throw FileError("Cannot back up", file, " as \"" + file + settings.backupSuffix + "\"",
                            error.message());
          }
        }
        ReplaceFileWith(
            file, [&](OutputFile& target) { NumberInto(file, in, settings, target); },
            ReplaceRules{.inPlaceIfNeeded = false, .regularFilesOnly = true});
      } catch (const FileError& failure) {
        report(failure);
      }
    }
    return exitCode;
  }

  if (!settings.output.empty()) {
    // Written whole or not at all; never in place over one of its own inputs.
    const bool readsItself =
        std::any_of(settings.files.begin(), settings.files.end(),
                    [&](const std::string& file) { return SameFile(file, settings.output); });
    try {
      ReplaceFileWith(
          settings.output,
          [&](OutputFile& target) {
            for (const std::string& file : settings.files) NumberInto(file, in, settings, target);
          },
          ReplaceRules{.inPlaceIfNeeded = !readsItself});
    } catch (const FileError& failure) {
      report(failure);
    }
    return exitCode;
  }

  try {
    OutputFile standardOutput(out, "standard output");
    // Like cat: a file that fails is reported and the next one follows.
    for (const std::string& file : settings.files) {
      try {
        NumberInto(file, in, settings, standardOutput);
      } catch (const FileError& failure) {
        standardOutput.flush();
        report(failure);
      }
    }
    standardOutput.close();
  } catch (const FileError& failure) {
    report(failure);
  }
  return exitCode;
}

}  // namespace

int RunNcnum(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Puts block numbers (N10, N20, ...) on the lines of NC programs. Reads each FILE, or\n"
      "standard input when there is none or FILE is \"-\", and writes the numbered text to\n"
      "standard output. Without options, the rules are those of the window's Renumber.",
      "ncnum");
  app.set_version_flag("--version", kNcnumVersion, "Print the version and exit");
  Settings settings;
  bool skipBlank = false, skipComments = false, skipProgramLines = false, replace = false,
       afterSlash = false, wrap = false, noSpace = false, updateReferences = false, fanuc = false;
  int width = 0;
  std::uint64_t maxNumber = 0;
  std::string lineEnds = "crlf";

  app.add_option("FILE", settings.files, "NC program to number (\"-\": standard input)");
  app.add_option("--start", settings.startText, "First block number (default 1)");
  app.add_option("--increment", settings.incrementText, "Step between block numbers (default 1)");
  CLI::Option* output =
      app.add_option("-o,--output", settings.output, "Write to this file instead, replaced whole");
  CLI::Option* inPlace =
      app.add_flag("--in-place", settings.inPlace, "Replace each FILE with its numbered text")
          ->excludes(output);
  app.add_flag("--backup{.bak}", settings.backupSuffix,
               "With --in-place, keep the old file as FILE.bak (--backup=SUFFIX for another)")
      ->needs(inPlace);
  app.add_flag("--skip-blank", skipBlank, "Blank lines take no number");
  app.add_flag("--skip-comments", skipComments, "Lines holding only a comment take no number");
  app.add_flag("--skip-program-lines", skipProgramLines,
               "\"%\" and program-number lines (O1234, :1234) take no number");
  app.add_flag("--replace", replace, "Remove an existing N word instead of keeping it");
  app.add_flag("--after-slash", afterSlash, "On a block-delete line, number after the \"/\"");
  app.add_option("--width", width, "Pad numbers with zeros to N digits")->check(CLI::Range(1, 30));
  CLI::Option* max = app.add_option("--max", maxNumber, "Largest block number; past it an error")
                         ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{999999999999999}));
  app.add_flag("--wrap", wrap, "With --max, start again at the starting number past it");
  app.add_flag("--no-space", noSpace, "No blank between the number and the block");
  app.add_option("--line-ends", lineEnds, "crlf (default), lf, or keep each line's own")
      ->check(CLI::IsMember({"crlf", "lf", "keep"}));
  app.add_flag("--update-references", updateReferences,
               "With --replace, point GOTO, M99/M97 P and G70-G73 P/Q at the new numbers");
  app.add_flag("--fanuc", fanuc,
               "The usual set: --skip-blank --skip-comments --skip-program-lines --replace "
               "--after-slash --max 99999 --wrap");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);

    NumberingRules& rules = settings.rules;
    if (fanuc) rules = NumberingRules::Fanuc();
    rules.skipBlank |= skipBlank;
    rules.skipComments |= skipComments;
    rules.skipProgramLines |= skipProgramLines;
    rules.replace |= replace;
    rules.afterSlash |= afterSlash;
    rules.wrap |= wrap;
    rules.noSpace = noSpace;
    rules.width = width;
    rules.updateReferences = updateReferences;
    if (max->count() > 0) rules.max = static_cast<double>(maxNumber);
    rules.lineEnds = lineEnds == "lf"     ? NumberingRules::LineEnds::kLf
                     : lineEnds == "keep" ? NumberingRules::LineEnds::kKeep
                                          : NumberingRules::LineEnds::kCrLf;
    if (rules.wrap && !rules.max) throw UsageError("--wrap needs --max");
    if (rules.updateReferences && !rules.replace) {
      throw UsageError("--update-references needs --replace");
    }
    // Like the window's empty number fields.
    if (settings.startText.empty()) settings.startText = "1";
    if (settings.incrementText.empty()) settings.incrementText = "1";
    if (settings.files.empty()) settings.files.push_back("-");
    if (settings.inPlace &&
        std::find(settings.files.begin(), settings.files.end(), "-") != settings.files.end()) {
      throw UsageError("--in-place needs files, not standard input");
    }
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", kNcnumVersion);
    return 0;
  } catch (const std::exception& usage) {
    std::fprintf(err, "ncnum: %s\nRun \"ncnum --help\" to see the options.\n", usage.what());
    return 2;
  }
  return Number(settings, in, out, err);
}

}  // namespace fnu
