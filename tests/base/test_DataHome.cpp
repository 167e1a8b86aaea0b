/*
 * Checks which folder DataHome picks from XDG_DATA_HOME, then HOME, then the user's entry in the
 * password database. Each case sets both variables for the whole process, so the fixture saves
 * them before the test and puts them back after it. DataHome is called only once both are in
 * place.
 */
#include "base/DataHome_linux.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <ostream>

namespace {

struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* xdgDataHome; // nullptr: unset
    const char* home;        // nullptr: unset
    QByteArray expected;     // empty: the user entry's home + "/.local/share"
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class DataHomeCase : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        savedXdg_ = qgetenv("XDG_DATA_HOME");
        savedHome_ = qgetenv("HOME");
        // qgetenv gives an empty array for both an unset and an empty variable; this flag tells
        // them apart when restoring.
        hadXdg_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    }
    void TearDown() override {
        hadXdg_ ? qputenv("XDG_DATA_HOME", savedXdg_) : qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", savedHome_);
    }

private:
    QByteArray savedXdg_, savedHome_;
    bool hadXdg_ = false;
};

void Set(const char* name, const char* value) {
    // A null value removes the variable, while "" leaves it set but empty; the cases test both.
    value ? qputenv(name, value) : qunsetenv(name);
}

TEST_P(DataHomeCase, FollowsTheBaseDirectoriesRules) {
    const Case& c = GetParam();
    Set("XDG_DATA_HOME", c.xdgDataHome);
    Set("HOME", c.home);
    // The last fallback depends on the account running the test, so it is looked up here and not
    // written in the table.
    QByteArray expected = c.expected;
    if (expected.isEmpty()) {
        const passwd* user = getpwuid(geteuid());
        // Ends the test before the null entry is read; TearDown still runs.
        ASSERT_NE(user, nullptr);
        expected = QByteArray(user->pw_dir) + "/.local/share";
    }
    EXPECT_EQ(DataHome(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataHomeCase,
    testing::Values(Case{"Configured", "/data/kasiyer", "/home/kasiyer", "/data/kasiyer"},
                    // The rules ignore a relative path: it would follow the working folder.
                    Case{"RelativeIgnored", "data", "/home/kasiyer", "/home/kasiyer/.local/share"},
                    Case{"UnsetFromHome", nullptr, "/home/kasiyer", "/home/kasiyer/.local/share"},
                    Case{"EmptyFromHome", "", "/home/kasiyer", "/home/kasiyer/.local/share"},
                    Case{"RelativeHomeFromUserEntry", nullptr, "kasiyer", {}},
                    Case{"NoHomeFromUserEntry", nullptr, nullptr, {}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

} // namespace
