/*
 * Checks PageZoom's stepping from one zoom level to the next and the Turkish note that gives a
 * factor in percent. Each half is a table of cases, one parameterized test that runs on every row,
 * and a printer for the rows. The last argument of each instantiation makes the row's name the
 * test's name, so a name must be unique in its table and fit for a gtest name, without spaces or
 * dashes.
 */
#include "browser/CashierTexts.h"
#include "browser/PageZoom.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    double factor;
    int steps;
    double expected;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it must stay in the
// namespace of Case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.factor << " by " << c.steps;
}

class PageZoomStep : public testing::TestWithParam<Case> {};

TEST_P(PageZoomStep, GoesToTheNextLevelBrowsersUse) {
    // Positive steps zoom in and negative ones out: from 1.0, -2 passes 0.9 and must give 0.8. The
    // comparison allows only a few units in the last place, so 1.0999999 would not pass for 1.1.
    EXPECT_DOUBLE_EQ(PageZoom::Step(GetParam().factor, GetParam().steps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PageZoomStep,
    testing::Values(
        Case{"InFromTheStart", 1.0, 1, 1.1}, Case{"OutFromTheStart", 1.0, -1, 0.9},
        Case{"InTwice", 1.0, 2, 1.25}, Case{"OutTwice", 1.0, -2, 0.8},
        Case{"InPastAThird", 0.25, 1, 0.33}, Case{"OutToTheThird", 0.5, -1, 0.33},
        Case{"InFromTwoThirds", 0.67, 1, 0.75}, Case{"InFromOneAndAHalf", 1.5, 1, 1.75},
        Case{"InFromTwo", 2.0, 1, 2.5}, Case{"OutFromThree", 3.0, -1, 2.5},
        Case{"NotPastTheLargest", 3.0, 1, 3.0}, Case{"NotPastTheSmallest", 0.25, -1, 0.25},
        // A level between two steps goes to the step on either side.
        Case{"InFromBetweenSteps", 1.2, 1, 1.25}, Case{"OutFromBetweenSteps", 1.2, -1, 1.1},
        // A factor a hair off a step is that step.
        Case{"InFromJustBelowAStep", 1.0999999, 1, 1.25},
        Case{"OutFromJustAboveAStep", 1.2500001, -1, 1.1},
        Case{"InFromBeyondTheLargest", 4.0, 1, 3.0}, Case{"OutFromBeyondTheLargest", 4.0, -1, 3.0},
        Case{"InFromBelowTheSmallest", 0.2, 1, 0.25}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

struct NoteCase {
    const char* name;
    double factor;
    const char* text;
};

void PrintTo(const NoteCase& c, std::ostream* out) {
    *out << c.factor;
}

class PageZoomNote : public testing::TestWithParam<NoteCase> {};

TEST_P(PageZoomNote, SaysTheLevelInPercent) {
    EXPECT_EQ(browser::CashierTexts::ZoomNote(GetParam().factor).toStdString(), GetParam().text);
}

// The percentage is rounded, not cut off: 0.6666667 must read 67, where truncation would give 66.
INSTANTIATE_TEST_SUITE_P(
    Notes, PageZoomNote,
    testing::Values(NoteCase{"TheStart", 1.0, "Yakınlaştırma: %100"},
                    NoteCase{"AQuarterMore", 1.25, "Yakınlaştırma: %125"},
                    NoteCase{"AThird", 0.33, "Yakınlaştırma: %33"},
                    NoteCase{"TwoThirdsOfTheWheel", 0.6666667, "Yakınlaştırma: %67"},
                    NoteCase{"TheLargest", 3.0, "Yakınlaştırma: %300"}),
    [](const testing::TestParamInfo<NoteCase>& param) { return std::string(param.param.name); });

} // namespace
