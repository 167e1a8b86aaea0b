/*
 * Checks the Turkish locative suffix that AtClockTime puts after a time. The suffix follows the
 * last word spoken, so the cases vary the seconds: each final digit, the round tens, and compounds
 * such as 53, which ends in "üç" and takes 'te as 3 does.
 */
#include "base/ClockTime.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    int hour, minute, second;
    const char* expected;
};

// GoogleTest finds this by the argument's type and prints the time in a failure, not the struct's
// bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.hour << ":" << c.minute << ":" << c.second;
}

class ClockTimeCase : public testing::TestWithParam<Case> {};

TEST_P(ClockTimeCase, SaysTheTimeWithTheSuffixOfItsLastWord) {
    const Case& c = GetParam();
    EXPECT_EQ(AtClockTime(QTime(c.hour, c.minute, c.second)).toStdString(), c.expected);
}

// Zero seconds are read as "sıfır", hence 'da; 40 ends in the hard k of "kırk", hence 'ta.
INSTANTIATE_TEST_SUITE_P(
    Seconds, ClockTimeCase,
    testing::Values(Case{14, 32, 5, "14:32:05'te"}, Case{9, 5, 0, "09:05:00'da"},
                    Case{0, 0, 1, "00:00:01'de"}, Case{23, 59, 2, "23:59:02'de"},
                    Case{12, 0, 3, "12:00:03'te"}, Case{12, 0, 4, "12:00:04'te"},
                    Case{12, 0, 6, "12:00:06'da"}, Case{12, 0, 7, "12:00:07'de"},
                    Case{12, 0, 8, "12:00:08'de"}, Case{12, 0, 9, "12:00:09'da"},
                    Case{12, 0, 10, "12:00:10'da"}, Case{12, 0, 20, "12:00:20'de"},
                    Case{12, 0, 30, "12:00:30'da"}, Case{12, 0, 40, "12:00:40'ta"},
                    Case{12, 0, 50, "12:00:50'de"}, Case{12, 0, 53, "12:00:53'te"},
                    Case{12, 0, 41, "12:00:41'de"}, Case{12, 0, 59, "12:00:59'da"}));

} // namespace
