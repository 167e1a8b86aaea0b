/*
 * Checks how a flag string is cut into words at blanks outside quotes, and how a switch's value is
 * then picked from such words.
 */
#include "relay/ChromiumFlags.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

TEST(ChromiumFlags, QuotesKeepARuleWithSpacesInOneWord) {
    const Words words = SplitChromiumFlags(
        R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:1, MAP * ~NOTFOUND"  --no-sandbox)");
    EXPECT_EQ(words, (Words{"--host-resolver-rules=MAP a.test:443 127.0.0.1:1, MAP * ~NOTFOUND",
                            "--no-sandbox"}));
}

TEST(ChromiumFlags, EmptyAndBlankFlagsHaveNoWords) {
    EXPECT_TRUE(SplitChromiumFlags("").empty());
    EXPECT_TRUE(SplitChromiumFlags("  \t ").empty());
}

TEST(ChromiumFlags, TheLastValueOfASwitchCounts) {
    // The second word only shares a prefix with the switch, so the name has to match right up to
    // the equals sign.
    const Words words = {"--proxy-server=a:1", "--proxy-serverx=b:2", "--proxy-server=c:3"};
    EXPECT_EQ(ChromiumSwitchValue(words, "proxy-server"), "c:3");
    EXPECT_EQ(ChromiumSwitchValue(words, "host-resolver-rules"), std::nullopt);
}

} // namespace
