#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numbering/numbering_pass.h"

namespace fnu {
namespace {

struct FieldValueCase {
  const char* name;
  std::string text;
  double expected;
};

void PrintTo(const FieldValueCase& c, std::ostream* out) { *out << c.name; }

class FieldValueTest : public ::testing::TestWithParam<FieldValueCase> {};

TEST_P(FieldValueTest, ReadsTheLeadingNumber) {
  const double value = FieldValue(GetParam().text);
  EXPECT_EQ(value, GetParam().expected);
  EXPECT_EQ(std::signbit(value), std::signbit(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldValueTest,
    ::testing::Values(
        FieldValueCase{"Empty", "", 0}, FieldValueCase{"Integer", "12", 12},
        FieldValueCase{"LeadingZeros", "007", 7}, FieldValueCase{"LeadingBlanks", " \t\n5", 5},
        FieldValueCase{"OnlyBlanks", "   ", 0},
        FieldValueCase{"CarriageReturnIsNotABlank", "\r5", 0},
        FieldValueCase{"TrailingLetters", "12abc", 12}, FieldValueCase{"CommaStops", "1,5", 1},
        FieldValueCase{"Fraction", "9.75", 9.75}, FieldValueCase{"SecondPointStops", "1.5.3", 1.5},
        FieldValueCase{"PointFirst", ".5", 0.5}, FieldValueCase{"PointLast", "5.", 5},
        FieldValueCase{"NegativePointFirst", "-.25", -0.25}, FieldValueCase{"Negative", "-3", -3},
        FieldValueCase{"Plus", "+4", 4}, FieldValueCase{"NegativeZero", "-0", -0.0},
        FieldValueCase{"LonePoint", ".", 0}, FieldValueCase{"LoneSign", "-", 0},
        FieldValueCase{"SignThenBlank", "- 5", 0}, FieldValueCase{"Letters", "abc", 0},
        FieldValueCase{"BlankBetweenDigits", "1 2", 1},
        FieldValueCase{"ExponentIsNotRead", "1e5", 1}, FieldValueCase{"RadixPrefix", "0x1A", 0},
        FieldValueCase{"Huge", std::string(400, '9'), HUGE_VAL},
        FieldValueCase{"HugeNegative", std::string("-").append(400, '9'), -HUGE_VAL},
        FieldValueCase{"Tiny", std::string("0.").append(400, '0').append("1"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct WholeNumberCase {
  const char* name;
  double value;
  std::string expected;
};

void PrintTo(const WholeNumberCase& c, std::ostream* out) { *out << c.name; }

class WholeNumberTextTest : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumberTextTest, RoundsAndWritesInFull) {
  EXPECT_EQ(WholeNumberText(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeNumberTextTest,
    ::testing::Values(
        WholeNumberCase{"Whole", 7, "7"}, WholeNumberCase{"RoundsDown", 12.2, "12"},
        WholeNumberCase{"SmallToZero", 0.3, "0"}, WholeNumberCase{"HalfAwayFromZero", 0.5, "1"},
        WholeNumberCase{"HalfUp", 2.5, "3"}, WholeNumberCase{"NegativeHalf", -2.5, "-3"},
        WholeNumberCase{"NoNegativeZero", -0.4, "0"}, WholeNumberCase{"NegativeZero", -0.0, "0"},
        WholeNumberCase{"Negative", -41.6, "-42"},
        WholeNumberCase{"LargestInt64Range", 9007199254740992.0, "9007199254740992"},
        WholeNumberCase{"PastInt64", 0x1p63, "9223372036854775808"},
        WholeNumberCase{"Huge", 1e20, "100000000000000000000"},
        WholeNumberCase{"HugeNegative", -1e22, "-10000000000000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeNumberTextTest, WritesTheLargestNumberDigitByDigit) {
  const std::string text = WholeNumberText(1.7976931348623157e308);
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 17), "17976931348623157");
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace fnu
