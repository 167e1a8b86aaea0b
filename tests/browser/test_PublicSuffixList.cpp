/*
 * Checks how a host is cut down to its registrable domain by public suffix rules, and which web
 * address a page's own address stands for. The domain cases run against the small list below, so
 * they do not change with the list installed on the machine; a separate test asks the system's
 * list. An empty string or empty URL is the expected answer wherever there is no such domain or
 * address.
 */
#include "browser/PublicSuffixList.h"
#include "browser/SiteAddress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A few rules of each kind, in the list's own format.
const QString Rules = QString::fromUtf8(R"(// ===BEGIN ICANN DOMAINS===
com
tr
com.tr
example

// Wildcard and exception
*.ck
!www.ck

// A rule written in Unicode
рф
// ===BEGIN PRIVATE DOMAINS===
github.io
)");

struct DomainCase {
    const char* name;
    QString host;
    QString registrable;
};

void PrintTo(const DomainCase& c, std::ostream* out) {
    *out << c.name << " (" << c.host.toStdString() << ")";
}

class RegistrableDomainTest : public testing::TestWithParam<DomainCase> {};

TEST_P(RegistrableDomainTest, IsThePublicSuffixAndOneLabelMore) {
    // The list is parsed anew for each row, so no row depends on another.
    EXPECT_EQ(PublicSuffixList(Rules).RegistrableDomain(GetParam().host), GetParam().registrable);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RegistrableDomainTest,
    testing::Values(
        DomainCase{"SecondLevel", "acs.banka.example", "banka.example"},
        DomainCase{"LongestRuleWins", "acs.banka.com.tr", "banka.com.tr"},
        DomainCase{"RegistrableItself", "banka.com.tr", "banka.com.tr"},
        DomainCase{"PublicSuffixItself", "com.tr", ""},
        DomainCase{"NoRuleMatchesLastLabel", "www.evil.test", "evil.test"},
        DomainCase{"SingleLabel", "localhost", ""}, DomainCase{"Wildcard", "a.b.c.ck", "b.c.ck"},
        DomainCase{"WildcardItself", "c.ck", ""}, DomainCase{"Exception", "a.www.ck", "www.ck"},
        DomainCase{"PrivateSuffix", "kasa.github.io", "kasa.github.io"},
        DomainCase{"UnicodeRuleAsPunycode", "www.xn--e1afmkfd.xn--p1ai", "xn--e1afmkfd.xn--p1ai"},
        DomainCase{"CapitalsAndTrailingDot", "ACS.Banka.Example.", "banka.example"},
        DomainCase{"NumericLastLabel", "www.banka.123", ""},
        DomainCase{"Ipv4Address", "127.0.0.1", ""}, DomainCase{"Ipv6Address", "::1", ""}),
    [](const testing::TestParamInfo<DomainCase>& paramInfo) { return paramInfo.param.name; });

// A list without rules answers nothing at all. This differs from a list whose rules do not match:
// there the last label counts as the suffix, as in NoRuleMatchesLastLabel.
TEST(PublicSuffixList, NoneWithoutAList) {
    EXPECT_EQ(PublicSuffixList().RegistrableDomain("acs.banka.example"), "");
    EXPECT_EQ(PublicSuffixList("// only a comment\n").RegistrableDomain("acs.banka.example"), "");
}

TEST(PublicSuffixList, TheSystemsListKnowsSecondLevelSuffixes) {
    // Needs a suffix list on the machine that runs the test; the assertion stops here when there
    // is none, before the lookups fail less clearly.
    ASSERT_FALSE(PublicSuffixList::System().IsEmpty());
    EXPECT_EQ(PublicSuffixList::System().RegistrableDomain("acs.banka.com.tr"), "banka.com.tr");
    EXPECT_EQ(PublicSuffixList::System().RegistrableDomain("www.example.co.uk"), "example.co.uk");
}

struct SiteCase {
    const char* name;
    QString address;
    QString site;
};

void PrintTo(const SiteCase& c, std::ostream* out) {
    *out << c.name << " (" << c.address.toStdString() << ")";
}

class SiteAddressTest : public testing::TestWithParam<SiteCase> {};

TEST_P(SiteAddressTest, IsTheWebAddressThePageBelongsTo) {
    EXPECT_EQ(SiteAddress(QUrl(GetParam().address)), QUrl(GetParam().site));
}

// A blob or filesystem address loses only its outer scheme and keeps the path of the address
// inside. The about: pages carry no web address, so they give an empty URL.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteAddressTest,
    testing::Values(SiteCase{"WebAddress", "https://evil.test/p", "https://evil.test/p"},
                    SiteCase{"Blob", "blob:https://evil.test/4f1c", "https://evil.test/4f1c"},
                    SiteCase{"FileSystem", "filesystem:https://evil.test/temporary/x",
                             "https://evil.test/temporary/x"},
                    SiteCase{"Blank", "about:blank", ""}, SiteCase{"SourceDoc", "about:srcdoc", ""},
                    SiteCase{"Nothing", "", ""}),
    [](const testing::TestParamInfo<SiteCase>& paramInfo) { return paramInfo.param.name; });

} // namespace
