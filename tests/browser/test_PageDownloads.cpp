// The name a file a page offers is saved under: nothing of the offered name can place it
// elsewhere, hide its kind or leave it without a name. Why a file was not saved, as its notice
// says it.

#include "browser/PageDownloads.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One offered name and the exact name expected for it. The cases cover paths, invisible
// characters, names with nothing usable left, copy numbers and length limits.
struct NameCase {
    const char* name;
    QString suggested;
    // 1 leaves the name unnumbered; from 2 on the number goes before the extension, so
    // "makbuz.pdf" with 2 becomes "makbuz (2).pdf".
    int copy;
    QString saved;
};

// googletest finds this by argument type, so it must stay in the namespace of NameCase. These
// tests are numbered rather than named, so this is what tells a reader which case failed.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class SafeDownloadNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadNameTest, IsTheSavedName) {
    EXPECT_EQ(SafeDownloadName(GetParam().suggested, GetParam().copy), GetParam().saved);
}

// Long enough to be cut. The limit counts UTF-8 bytes, not letters: 244 one-byte letters plus
// ".pdf" make 248, and so do 122 two-byte letters plus ".pdf". The copy mark comes on top: "
// (9999)" adds 7, which gives 255, the longest file name common Linux file systems take.
const QString A300 = QString(300, 'a');
// Too long to be kept whole as an extension, so after "a." it is cut like the rest of a name: 2 +
// 246 = 248 bytes.
const QString X300 = QString(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Names, SafeDownloadNameTest,
    testing::Values(
        NameCase{"Plain", "makbuz.pdf", 1, "makbuz.pdf"},
        NameCase{"TurkishLetters", "Şube ödeme fişi.pdf", 1, "Şube ödeme fişi.pdf"},
        NameCase{"UpTheTree", "../../.bashrc", 1, "bashrc"},
        NameCase{"AbsolutePath", "/etc/cron.d/is", 1, "is"},
        NameCase{"WindowsPath", "C:\\Users\\kasa\\makbuz.pdf", 1, "makbuz.pdf"},
        NameCase{"RightToLeftOverride", QString::fromUtf8("makbuz\u202Efdp.exe"), 1,
                 "makbuzfdp.exe"},
        NameCase{"ZeroWidthSpace", QString::fromUtf8("mak\u200Bbuz.pdf"), 1, "makbuz.pdf"},
        NameCase{"ControlCharacters", QString("mak\nbuz\t.pdf"), 1, "makbuz.pdf"},
        NameCase{"Empty", "", 1, "indirilen-dosya"},
        NameCase{"OnlyDots", "...", 1, "indirilen-dosya"},
        NameCase{"OnlyAPath", "klasor/", 1, "indirilen-dosya"},
        NameCase{"OnlySpaces", "   ", 1, "indirilen-dosya"},
        NameCase{"LeadingDot", ".profile", 1, "profile"},
        NameCase{"LeadingSpacesAndDots", " . .makbuz.pdf", 1, "makbuz.pdf"},
        NameCase{"TrailingSpaces", "makbuz.pdf  ", 1, "makbuz.pdf"},
        NameCase{"SecondCopy", "makbuz.pdf", 2, "makbuz (2).pdf"},
        NameCase{"CopyWithoutExtension", "makbuz", 3, "makbuz (3)"},
        NameCase{"CopyOfTheDefault", "", 2, "indirilen-dosya (2)"},
        NameCase{"TooLong", A300 + ".pdf", 1, QString(244, 'a') + ".pdf"},
        NameCase{"TooLongInTwoByteLetters", QString(200, QChar(0x015F)) + ".pdf", 1,
                 QString(122, QChar(0x015F)) + ".pdf"},
        NameCase{"TooLongCopy", A300 + ".pdf", 9999, QString(244, 'a') + " (9999).pdf"},
        NameCase{"ExtensionTooLongIsPartOfTheName", "a." + X300, 1, "a." + QString(246, 'x')}));

using Reason = QWebEngineDownloadRequest::DownloadInterruptReason;

struct ReasonCase {
    // Passed to googletest as the test's name, unlike the name in NameCase, so it must be unique
    // and without spaces or punctuation.
    const char* name;
    Reason reason;
    QString said;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class DownloadFailureReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(DownloadFailureReasonTest, SaysWhyInTheNoticesWords) {
    EXPECT_EQ(DownloadFailureReason(GetParam().reason), GetParam().said);
}

// The engine's reason for an answer shorter than its Content-Length, which Qt does not name.
const auto ShorterThanSaid = Reason(38);

// Several engine reasons share one phrase, so a case for each shows which group it falls in.
// UserCanceled and NoReason both get the general "indirme durdu", which names no cause.
INSTANTIATE_TEST_SUITE_P(
    Reasons, DownloadFailureReasonTest,
    testing::Values(
        ReasonCase{"FolderRefused", Reason::FileAccessDenied, "İndirilenler klasörüne yazılamadı"},
        ReasonCase{"NameTooLong", Reason::FileNameTooLong, "İndirilenler klasörüne yazılamadı"},
        ReasonCase{"NoSpace", Reason::FileNoSpace, "diskte yer kalmadı"},
        ReasonCase{"NetworkFailed", Reason::NetworkFailed, "bağlantı kesildi"},
        ReasonCase{"Disconnected", Reason::NetworkDisconnected, "bağlantı kesildi"},
        ReasonCase{"ShorterThanSaid", ShorterThanSaid, "bağlantı kesildi"},
        ReasonCase{"ServerFailed", Reason::ServerFailed, "portal dosyayı vermedi"},
        ReasonCase{"ServerForbidden", Reason::ServerForbidden, "portal dosyayı vermedi"},
        ReasonCase{"UserCanceled", Reason::UserCanceled, "indirme durdu"},
        ReasonCase{"NoReason", Reason::NoReason, "indirme durdu"}),
    [](const testing::TestParamInfo<ReasonCase>& param) { return std::string(param.param.name); });

} // namespace
