// Generated programs with jumps, in the ways of several controls, numbered
// under random rules: whatever the rules, a run either keeps every jump on
// the block it named, or exits 1 and writes nothing; a word that names a
// block only under another control always stops it. The check reads the output on its own terms: it
// knows from the generator which line each jump named and finds each line's block by a mark in its
// comment, never by the numberer's own tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ncnum/ncnum.h"
#include "support/run_ncnum.h"

namespace fnu {
namespace {

// How the programs of each control write their jumps, and a word that
// names a block only under another control, which must stop the run.
struct DialectForms {
  const char* option;  // --dialect; nullptr: told by the program
  std::vector<std::string> jumps;
  const char* foreign;
};

const std::vector<DialectForms>& Forms() {
  static const std::vector<DialectForms> forms = {
      {nullptr, {"GOTO (SKIP) ", "IF [#1 LT 3] GOTO", "M97 P", "M99 P"}, "G85 N"},
      {"okuma", {"GOTO N", "IF [V1 LT 3] N", "G85 N"}, "M97 P"},
      {"siemens", {"GOTOF N", "GOTOB N", "GOTO N"}, "$GOTO N"},
      {"isg", {"$GOTO N"}, "GOTOF N"},
  };
  return forms;
}

struct Program {
  std::string text;
  const DialectForms* dialect = nullptr;
  bool foreign = false;                // holds a word that names a block only under another dialect
  std::vector<std::size_t> programOf;  // per line
  std::map<std::size_t, std::size_t> jumps;  // line of a jump -> its position in jumpTexts
  std::set<std::size_t> computedIn;          // programs holding a computed jump
};

std::string RunNumbering(const std::vector<std::string>& args, const std::string& input,
                         int& exitCode) {
  test::ToolResult result = test::RunTool(args, input);
  exitCode = result.exitCode;
  // The check of every run, by a reader of its own, agrees with the planner.
  EXPECT_EQ(result.err.find("bug of the numbering"), std::string::npos) << result.err;
  return std::move(result.out);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::optional<std::string> BlockNumber(const std::string& line) {
  static const std::regex number(R"(^\s*/?\d?\s*N\s*0*(\d+))");
  std::smatch match;
  if (!std::regex_search(line, match, number)) return std::nullopt;
  return match[1].str().empty() ? "0" : match[1].str();
}

std::string Mark(const std::string& line) {
  static const std::regex mark(R"(\(L\d+)");
  std::smatch match;
  return std::regex_search(line, match, mark) ? match[0].str() : "";
}

// The number a jump names, from "GOTO n", "M97 Pn", "M99 Pn", "GOTOF Nn",
// "$GOTO Nn", "IF [...] Nn" or "G85 Nn".
std::string JumpTarget(const std::string& line) {
  static const std::regex target(
      R"((?:GOTO[FBC]?|M9[79]\s*P|IF \[[^\]]*\]\s*N|G85\s*N)\s*(?:\([^)]*\)\s*)?N?\s*0*(\d+))");
  std::smatch match;
  if (!std::regex_search(line, match, target)) return "?";
  return match[1].str().empty() ? "0" : match[1].str();
}

Program Generate(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Program program;
  program.dialect = &Forms()[static_cast<std::size_t>(pick(static_cast<int>(Forms().size())))];
  const int programs = 1 + pick(2);
  std::size_t line = 0;
  const auto add = [&](const std::string& text, std::size_t index) {
    program.text += text + " (L" + std::to_string(line) + ")" + (pick(4) == 0 ? "\r\n" : "\n");
    program.programOf.push_back(index);
    ++line;
  };
  for (int p = 0; p < programs; ++p) {
    add("O" + std::to_string(1000 + p), static_cast<std::size_t>(p));
    const int blocks = 3 + pick(12);
    for (int b = 0; b < blocks; ++b) {
      std::string block;
      if (pick(4) == 0) block += pick(2) ? "/" : "/" + std::to_string(1 + pick(9));
      // Few distinct numbers, so that some are carried twice or by no block.
      if (pick(3) != 0)
        block += "N" + std::string(pick(8) == 0 ? " " : "") + std::string(pick(5) == 0 ? "0" : "") +
                 std::to_string(1 + pick(12)) + " ";
      const std::vector<std::string>& jumps = program.dialect->jumps;
      switch (pick(7)) {
        case 0:
        case 1:
        case 2:
          block += jumps[static_cast<std::size_t>(pick(static_cast<int>(jumps.size())))] +
                   std::to_string(1 + pick(12));
          program.jumps[line] = 0;
          break;
        case 3:
          if (pick(12) == 0) {
            block += program.dialect->foreign + std::to_string(1 + pick(12));
            program.foreign = true;
            break;
          }
          if (program.dialect->option != nullptr) {
            block += "G0 X" + std::to_string(pick(100));
            break;
          }
          if (pick(6) == 0) {
            // A computed target, or one no plain number names.
            block += (pick(2) ? "GOTO #" : "GOTO +") + std::to_string(1 + pick(30));
            program.computedIn.insert(static_cast<std::size_t>(p));
          } else {
            block += "M99 P" + std::to_string(1 + pick(12));
            program.jumps[line] = 0;
          }
          break;
        case 4:
          block += "T" + std::to_string(1 + pick(9)) + " M6";
          break;
        default:
          block += "G1 X" + std::to_string(pick(100));
      }
      add(block, static_cast<std::size_t>(p));
    }
    add("M30", static_cast<std::size_t>(p));
  }
  return program;
}

std::vector<std::string> RandomArgs(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const bool fanuc = pick(2) == 0;
  std::vector<std::string> args = {fanuc ? "--fanuc" : "--replace", "--line-ends", "lf"};
  // A start of 0 or below delays the numbering; wrapping (in --fanuc) refuses it.
  const int start = !fanuc && pick(5) == 0 ? -pick(3) : 1 + pick(30);
  args.insert(args.end(), {"--start", std::to_string(start)});
  args.insert(args.end(), {"--increment", std::to_string(pick(6) == 0 ? 0 : 1 + pick(10))});
  if (pick(4) == 0) {
    args.insert(args.end(), {"--max", std::to_string(40 + pick(40))});
    if (start >= 1 && pick(2) == 0) args.push_back("--wrap");
  }
  if (pick(3) == 0) args.push_back("--keep-referenced");
  if (pick(4) == 0) args.push_back("--restart-per-program");
  if (pick(6) == 0)
    args.insert(args.end(),
                {"--lines", std::to_string(1 + pick(8)) + "-" + std::to_string(9 + pick(20))});
  switch (pick(8)) {
    case 0:
      args.push_back("--only-numbered");
      break;
    case 1:
      args.push_back("--remove");
      break;
    case 2:
      args.push_back("--tool-changes");
      break;
    default:
      break;
  }
  return args;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += arg + " ";
  return joined;
}

TEST(NcnumPropertyTest, EveryJumpKeepsItsBlockOrNothingIsWritten) {
  std::mt19937 random(20261214);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 1000; ++round) {
    const Program program = Generate(random);
    std::vector<std::string> args = RandomArgs(random);
    if (program.dialect->option != nullptr) {
      args.insert(args.end(), {"--dialect", program.dialect->option});
    }
    int exitCode = 0;
    const std::string output = RunNumbering(args, program.text, exitCode);
    SCOPED_TRACE(Joined(args) + "\n" + program.text + "----\n" + output);
    ASSERT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
    // A word that is a jump only elsewhere stops every run that moves numbers.
    if (program.foreign) {
      EXPECT_EQ(exitCode, 1);
    }
    if (exitCode == 1) {
      ASSERT_EQ(output, "");
      ++refused;
      continue;
    }
    ++accepted;
    const std::vector<std::string> before = Lines(program.text);
    const std::vector<std::string> after = Lines(output);
    ASSERT_EQ(before.size(), after.size());
    // Which lines carry each number, per program, before and after.
    std::map<std::pair<std::size_t, std::string>, std::set<std::string>> carriersBefore,
        carriersAfter;
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(Mark(before[i]), Mark(after[i]));
      if (auto n = BlockNumber(before[i]))
        carriersBefore[{program.programOf[i], *n}].insert(Mark(before[i]));
      if (auto n = BlockNumber(after[i]))
        carriersAfter[{program.programOf[i], *n}].insert(Mark(after[i]));
    }
    for (const auto& [line, unused] : program.jumps) {
      const std::size_t in = program.programOf[line];
      const auto& was = carriersBefore[{in, JumpTarget(before[line])}];
      const auto& now = carriersAfter[{in, JumpTarget(after[line])}];
      EXPECT_EQ(was, now) << "line " << line + 1 << ": " << before[line] << " -> " << after[line];
    }
    // Every block a computed jump may reach keeps its number.
    for (const auto& [key, marks] : carriersBefore) {
      if (program.computedIn.count(key.first)) {
        EXPECT_EQ(carriersAfter[key], marks) << "N" << key.second;
      }
    }
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100) << accepted;
}

}  // namespace
}  // namespace fnu
