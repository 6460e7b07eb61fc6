// The dialect table, one case per row and jump form: under its own dialect
// each form names the block it should, and under every dialect that says
// nothing of it the run stops and names the dialect in which it is a jump.
#include "numbering/nc_dialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "numbering/nc_program.h"

namespace fnu {
namespace {

using ::testing::HasSubstr;

// A program in which the form names block 100: "GOTO 100", "G70 P100",
// "IF [V1 LT 5] N100", "N1=100".
std::string ProgramWith(const JumpForm& form) {
  std::string trigger = form.trigger;
  if (trigger == "IF") trigger = "IF [V1 LT 5]";
  const std::string address = form.address;
  std::string text = "N100 G1 X1\n";
  // System C is told by G71 standing alone, as inch or metric.
  if (form.kind == JumpKind::kCycle && !(form.systems & kSystemAB)) text += "G71\n";
  text += trigger + (trigger.empty() ? "" : " ") + address + "100\nM30\n";
  return text;
}

NumberingRules RulesFor(Dialect dialect) {
  NumberingRules rules = NumberingRules::Fanuc();
  rules.dialect = dialect;
  rules.machine = NumberingRules::Machine::kLathe;
  return rules;
}

// Whether a row says what the word of `form` is: a jump or data.
bool Knows(const DialectRow& row, const JumpForm& form) {
  for (const JumpForm& own : row.jumps) {
    if (std::string(own.trigger) == form.trigger && std::string(own.address) == form.address) {
      return true;
    }
  }
  return false;
}

struct FormCase {
  const DialectRow* row;
  const JumpForm* form;
};

void PrintTo(const FormCase& c, std::ostream* out) {
  *out << c.row->name << ": " << c.form->trigger << " " << c.form->address;
}

std::vector<FormCase> JumpFormCases() {
  std::vector<FormCase> cases;
  for (const DialectRow& row : Dialects()) {
    for (const JumpForm& form : row.jumps) {
      if (form.kind != JumpKind::kData && form.kind != JumpKind::kLabel) {
        cases.push_back({&row, &form});
      }
    }
  }
  return cases;
}

class JumpFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(JumpFormTest, NamesTheBlockUnderItsDialect) {
  const auto [row, form] = GetParam();
  if (!row->offered) GTEST_SKIP() << "read only to refuse";
  const std::string trigger = form->trigger;
  if (trigger == "SEQUENCE" || trigger.starts_with("REPEAT")) {
    GTEST_SKIP() << "numbers this reading cannot follow: it stops";
  }
  const std::string text = ProgramWith(*form);
  const NcText nc = ReadNcText("part.nc", text, RulesFor(row->dialect));
  ASSERT_EQ(nc.references.size(), 1u) << text;
  EXPECT_EQ(nc.references[0].key, "100");
  EXPECT_EQ(nc.references[0].kind, BlockReference::Kind::kLocal);
}

TEST_P(JumpFormTest, StopsUnderADialectThatDoesNotKnowIt) {
  const auto [row, form] = GetParam();
  const std::string text = ProgramWith(*form);
  for (const DialectRow& other : Dialects()) {
    if (!other.offered || Knows(other, *form)) continue;
    SCOPED_TRACE(other.name);
    EXPECT_THAT([&] { ReadNcText("part.nc", text, RulesFor(other.dialect)); },
                ::testing::ThrowsMessage<FileError>(HasSubstr("names a block under")));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, JumpFormTest, ::testing::ValuesIn(JumpFormCases()),
                         [](const auto& info) {
                           std::string name = std::string(info.param.row->name) + "_" +
                                              info.param.form->trigger + "_" +
                                              info.param.form->address;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name + std::to_string(info.index);
                         });

// The file dialog offers what the controls name their programs: Fanuc's
// .nc/.tap, Okuma's .min/.ssb/.sub and schedule and library files, Siemens' .mpf/.spf, Heidenhain's
// .h/.i, LinuxCNC's .ngc, Fagor's .pim/.pit; each once.
TEST(DialectTableTest, FileDialogListsEveryControlsExtensionOnce) {
  const std::vector<std::string> listed(NcFileExtensions().begin(), NcFileExtensions().end());
  for (const char* extension : {"nc", "tap", "cnc", "min", "ssb", "sub", "sdf", "lib", "mpf", "spf",
                                "h", "i", "ngc", "pim", "pit"}) {
    EXPECT_EQ(std::count(listed.begin(), listed.end(), extension), 1) << extension;
  }
}

// A control of the test's own, added as one row and nothing else: its sign
// tells it, its jump is followed under it and refused under the others, and
// its header takes no number.
TEST(DialectTableTest, ADialectIsOneRow) {
  static constexpr JumpForm kJumps[] = {{"JUMPTO", "", JumpKind::kLocal}};
  static constexpr DialectEvidence kSigns[] = {{"ACME"}};
  static constexpr HeaderForm kHeaders[] = {{.first = '&', .kind = HeaderKind::kWholeLine}};
  static constexpr int kEnds[] = {30};
  std::vector<DialectRow> rows(Dialects().begin(), Dialects().end());
  rows.push_back({.dialect = static_cast<Dialect>(kDialectCapacity - 1),
                  .name = "acme",
                  .title = "Acme",
                  .offered = true,
                  .largest = 9999,
                  .comments = kParentheses,
                  .skipLevel = 0,
                  .jumps = kJumps,
                  .evidence = kSigns,
                  .headers = kHeaders,
                  .mainEnds = kEnds,
                  .extensions = "acm nc"});
  const ScopedDialectTable table(rows);
  const std::string text = "&PART\nN10 ACME\nJUMPTO 30\nN30 M30\n";
  const NcText nc = ReadNcText("part.nc", text, NumberingRules::Fanuc());
  EXPECT_EQ(DialectRowOf(nc.reading.dialect).name, std::string("acme"));
  ASSERT_EQ(nc.references.size(), 1u);
  EXPECT_EQ(nc.references[0].line, 2u);
  EXPECT_EQ(nc.references[0].key, "30");
  EXPECT_TRUE(nc.lines[0].skipped);
  NumberingRules fanuc = NumberingRules::Fanuc();
  fanuc.dialect = Dialect::kFanuc;
  EXPECT_THAT([&] { ReadNcText("part.nc", text, fanuc); },
              ::testing::ThrowsMessage<FileError>(
                  HasSubstr("line 3 (JUMPTO 30) names a block under Acme, not under Fanuc")));
  EXPECT_EQ(DialectNamed("acme"), rows.back().dialect);
  EXPECT_EQ(NcFileExtensions().back(), "acm");
}

}  // namespace
}  // namespace fnu
