#include "FieldSplitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvex {
namespace {

using Field = std::optional<std::string>;  // nullopt: the call yielded no field
const Field kNoField = std::nullopt;

// ---------------------------------------------------------------------------
// FindText

struct FindCase {
    const char* name;
    std::string text;  // may hold a NUL: FindText must stop there
    const char* pattern;
    int expected;  // offset of the match, -1 for none
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsFirstWholeOccurrence) {
    const FindCase& c = GetParam();
    const char* result = FindText(c.text.c_str(), c.pattern);
    if (c.expected < 0) {
        EXPECT_EQ(result, nullptr);
    } else {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result - c.text.c_str(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(FindCase{"SingleByte", "a|b|c", "|", 1},
                      FindCase{"OverlappingCandidateAfterPartialMatch", "aab", "ab", 1},
                      FindCase{"RestartsInsideAFailedMatch", "abab", "bab", 1},
                      FindCase{"LaterOccurrence", "abcabc", "ca", 2},
                      FindCase{"PatternRunningPastTheEndOfText", "xa", "ab", -1},
                      FindCase{"PatternLongerThanText", "abc", "abcd", -1},
                      FindCase{"EmptyPatternNeverFound", "abc", "", -1},
                      FindCase{"EmptyPatternInEmptyText", "", "", -1},
                      FindCase{"EmptyText", "", "a", -1},
                      FindCase{"BytesAfterTheNulAreNotLookedAt", std::string("a\0b", 3), "b", -1},
                      FindCase{"SecondByteOfShiftJisCharacter", "\x83\x7C\x41", "|", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// NextField: a sequence of calls on one text

const std::vector<std::string> kHeader = {"|", "|", ""};
const std::vector<std::string> kRect = {",", ",", ",", ""};

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> delimiters;  // the first call gives the text, the rest nothing
    std::vector<Field> fields;
    std::optional<std::string> bufferAfter;  // the whole buffer, its final NUL included
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class NextFieldTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NextFieldTest, YieldsFieldsInPlace) {
    const SplitCase& c = GetParam();
    ASSERT_EQ(c.delimiters.size(), c.fields.size());
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    const char* const begin = buffer.data();
    const char* const end = begin + buffer.size();

    for (std::size_t i = 0; i < c.delimiters.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1) + " with delimiter \"" + c.delimiters[i] +
                     "\"");
        const char* field = NextField(i == 0 ? buffer.data() : nullptr, c.delimiters[i].c_str());
        if (!c.fields[i]) {
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field >= begin && field < end) << "the field is not inside the caller's buffer";
        EXPECT_EQ(std::string(field), *c.fields[i]);
    }
    if (c.bufferAfter) {
        EXPECT_EQ(std::string(begin, end), *c.bufferAfter);
    }
}

std::string bytes(const char* s, std::size_t n) {
    return std::string(s, n);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderSequence, NextFieldTest,
    ::testing::Values(
        SplitCase{"ThreeFields", "a|b|c", kHeader, {"a", "b", "c"}, bytes("a\0b\0c\0", 6)},
        SplitCase{"LastFieldIsTheWholeRest", "a|b|c|d", kHeader, {"a", "b", "c|d"}, {}},
        SplitCase{"TrailingDelimiterStaysInLastField", "a|b|c|", kHeader, {"a", "b", "c|"}, {}},
        SplitCase{"EmptyLastField", "a|b|", kHeader, {"a", "b", ""}, {}},
        SplitCase{"AdjacentDelimitersEncloseEmptyField", "a||c", kHeader, {"a", "", "c"}, {}},
        SplitCase{"LeadingDelimiterGivesEmptyFirstField", "|b|c", kHeader, {"", "b", "c"}, {}},
        SplitCase{"FailedSearchLeavesCursorForTheRest",
                  "a|b",
                  kHeader,
                  {"a", kNoField, "b"},
                  bytes("a\0b\0", 4)},
        SplitCase{
            "NoDelimiterAtAll", "abc", kHeader, {kNoField, kNoField, "abc"}, bytes("abc\0", 4)},
        SplitCase{"EmptyText", "", kHeader, {kNoField, kNoField, ""}, bytes("\0", 1)},
        SplitCase{"ShiftJisSecondByteIsADelimiter",
                  "\x83\x7C\x41",
                  kHeader,
                  {"\x83", kNoField, "A"},
                  bytes("\x83\0A\0", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    RectangleSequence, NextFieldTest,
    ::testing::Values(SplitCase{"FourFields", "10,20,30,40", kRect, {"10", "20", "30", "40"}, {}},
                      SplitCase{"ThreeFields", "10,20,30", kRect, {"10", "20", kNoField, "30"}, {}},
                      SplitCase{"OneField", "10", kRect, {kNoField, kNoField, kNoField, "10"}, {}},
                      SplitCase{"FiveFields", "1,2,3,4,5", kRect, {"1", "2", "3", "4,5"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OtherDelimiters, NextFieldTest,
    ::testing::Values(
        SplitCase{"TwoByteDelimiterOverwritesOnlyItsFirstByte",
                  "xabyab",
                  {"ab", "ab"},
                  {"x", "y"},
                  bytes("x\0by\0b\0", 7)},
        SplitCase{"DelimiterBeginningAtTheEndIsNotFound",
                  "xa",
                  {"ab", ""},
                  {kNoField, "xa"},
                  bytes("xa\0", 3)},
        SplitCase{"OverlappingDelimiterCandidate", "aab", {"ab"}, {"a"}, bytes("a\0b\0", 4)},
        SplitCase{"EmptyDelimiterOnEmptyTextIsAnEmptyField", "", {""}, {""}, {}},
        SplitCase{"AfterTheRestOnlyEmptyFieldOrNoField",
                  "abc",
                  {"", "", "|", ""},
                  {"abc", "", kNoField, ""},
                  bytes("abc\0", 4)},
        SplitCase{"BytesAfterTheFirstNulAreNeverLookedAt",
                  bytes("a\0|b", 4),
                  {"|", ""},
                  {kNoField, "a"},
                  bytes("a\0|b\0", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NextField, FieldsStartWhereTheirBytesAreInTheBuffer) {
    char line[] = "caption|home|base";
    EXPECT_EQ(NextField(line, "|"), line + 0);
    EXPECT_EQ(NextField(nullptr, "|"), line + 8);
    EXPECT_EQ(NextField(nullptr, ""), line + 13);
}

TEST(NextField, GivingATextStartsANewSequenceWhereverTheOldOneStood) {
    char first[] = "a|b|c";
    char second[] = "x|y";
    ASSERT_STREQ(NextField(first, "|"), "a");
    EXPECT_STREQ(NextField(second, "|"), "x");
    EXPECT_STREQ(NextField(nullptr, ""), "y");
    EXPECT_STREQ(first + 2, "b|c") << "the abandoned text must not be touched further";
}

}  // namespace
}  // namespace morvex
