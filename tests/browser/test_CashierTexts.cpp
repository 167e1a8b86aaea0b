// The browser's composed texts, word for word: the clock time with its Turkish suffix, the
// supplier to call, the cap's number, the site that opens a box, a file's name and why it was not
// saved.

#include "browser/CashierTexts.h"

#include "tests/support/ComposedTexts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace browser::CashierTexts;

// The contact line handed to the notices. The expected texts that take it end in exactly this
// string, so its commas and hyphens have to come through unchanged.
const QString Contact = "Tedarikçi Firma - Destek, 0212 000 00 00 - destek@firma.example";

// One row of the clock test: a label for the output, the time passed in, and the clock text with
// its apostrophe and suffix already attached.
struct ClockCase {
    const char* name;
    QTime time;
    QString said;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ClockCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitingNoticeTest : public testing::TestWithParam<ClockCase> {};

TEST_P(WaitingNoticeTest, NamesTheNextTryByTheClockWithItsSuffix) {
    EXPECT_EQ(WaitingNotice(GetParam().time), "Portala ulaşılamıyor. Program " + GetParam().said +
                                                  " kendiliğinden yeniden deneyecek.");
}

// The suffix follows the last number as it is spoken: its last vowel picks e or a, and a voiceless
// final consonant turns d into t. So 01 (bir) takes 'de, 05 (beş) 'te, 06 (altı) 'da and 40 (kırk)
// 'ta. Seconds that end in zero go by the word for the ten, not by a zero: 10 (on) takes 'da and
// 20 (yirmi) 'de, while 00 is read as sıfır.
INSTANTIATE_TEST_SUITE_P(Times, WaitingNoticeTest,
                         testing::Values(ClockCase{"Bir", QTime(9, 5, 1), "09:05:01'de"},
                                         ClockCase{"Bes", QTime(14, 32, 5), "14:32:05'te"},
                                         ClockCase{"Alti", QTime(14, 32, 6), "14:32:06'da"},
                                         ClockCase{"Dokuz", QTime(14, 32, 9), "14:32:09'da"},
                                         ClockCase{"Sifir", QTime(0, 0, 0), "00:00:00'da"},
                                         ClockCase{"On", QTime(8, 1, 10), "08:01:10'da"},
                                         ClockCase{"Yirmi", QTime(8, 1, 20), "08:01:20'de"},
                                         ClockCase{"Kirk", QTime(23, 59, 40), "23:59:40'ta"},
                                         ClockCase{"Elli", QTime(23, 59, 50), "23:59:50'de"}));

TEST(CashierTextsTest, AFormsNoticesNameTheSupplier) {
    EXPECT_EQ(FormFailedNotice(Contact),
              "Ödeme gönderilirken bağlantı kesildi. Ödeme portala ulaşmış olabilir: yeniden "
              "denemeden önce arayıp ödemenin alınıp alınmadığını sorun: " +
                  Contact);
    EXPECT_EQ(FormDiedNotice(Contact),
              "Gönderilen ödemenin sayfası beklenmedik biçimde kapandı. Ödeme portala ulaşmış "
              "olabilir: yeniden denemeden önce arayıp ödemenin alınıp alınmadığını sorun: " +
                  Contact);
}

// The notice is passed in and comes first, with a blank line between it and the question, so any
// notice can be put in front of the same question.
TEST(CashierTextsTest, TheReloadQuestionFollowsTheNotice) {
    EXPECT_EQ(ReloadQuestion("Bildirim."),
              QString("Bildirim.\n\nÖdeme yeniden gönderilmez. Ödemeyi sorduysanız yeni bir "
                      "sayfa açılsın mı?"));
}

TEST(CashierTextsTest, TheCertificateNoticesNameTheSupplierAndTheTry) {
    EXPECT_EQ(CertificateNotice(Contact),
              "Portalın kimliği doğrulanamadı, bu yüzden sayfa açılmadı. Bu bağlantı "
              "kendiliğinden yeniden denenmez. Lütfen destek için arayın: " +
                  Contact);
    // The retry's notice carries the suffix too: the seconds are 03 (üç), which gives 10:04:03'te.
    EXPECT_EQ(CertificateAgainNotice(QTime(10, 4, 3), Contact),
              "Program portala 10:04:03'te yeniden bağlanmayı denedi, ama portalın kimliği yine "
              "doğrulanamadı, bu yüzden sayfa açılmadı. Bu bağlantı kendiliğinden yeniden "
              "denenmez. Lütfen destek için arayın: " +
                  Contact);
}

TEST(CashierTextsTest, ThePopupCapNoteNamesTheCap) {
    // The 5 is this test's own argument. It shows that the number in the text comes from the
    // caller.
    EXPECT_EQ(PopupCapNote(5), QString("Yeni pencere açılmadı: aynı anda en çok 5 pencere açık "
                                       "olabilir. Açık pencerelerden birini kapatıp yeniden "
                                       "deneyin."));
}

// The boxes' titles, the window's and the file's notices, word for word.
TEST(CashierTextsTest, TheSitesAndTheFilesTextsReadAsWritten) {
    // Each row holds a label, the composed text and the text expected. The window title keeps the
    // port, 8443. The percent row guards against filling the template one argument after another:
    // the name would go in first, and its own %2 would then be replaced by the reason, giving
    // "indirme durdu fiş.pdf".
    ExpectWordForWord({
        {"a page box names its site", PageBoxTitle("odeme.banka.example"),
         "odeme.banka.example diyor ki"},
        {"a page box without a site", PageBoxTitle(QString()), "Sayfa diyor ki"},
        {"a window names its site", TitleNaming("odeme.banka.example:8443", "Kestrava Tahsilat"),
         "odeme.banka.example:8443 — Kestrava Tahsilat"},
        {"a file saved", DownloadSaved("makbuz (2).pdf"), "Dosya kaydedildi: makbuz (2).pdf"},
        {"a file refused", DownloadRefused("ekstre.pdf"),
         "Dosya kaydedilmedi: ekstre.pdf portalın kendi sayfasından istenmedi."},
        {"a file not saved", DownloadFailed("ekstre.pdf", "bağlantı kesildi"),
         "Dosya kaydedilemedi: ekstre.pdf (bağlantı kesildi)."},
        // A name that looks like a place for another argument is only a name.
        {"a name with a percent", DownloadFailed("%2 fiş.pdf", "indirme durdu"),
         "Dosya kaydedilemedi: %2 fiş.pdf (indirme durdu)."},
        {"the engine's helper missing", HelperProcessMissing("/usr/lib/qt6/QtWebEngineProcess"),
         "Browser runtime not found: the helper process /usr/lib/qt6/QtWebEngineProcess is "
         "missing."},
        {"the engine's resources missing",
         ResourceFileMissing("/usr/share/qt6/resources/qtwebengine_resources.pak"),
         "Browser runtime not found: the resource file "
         "/usr/share/qt6/resources/qtwebengine_resources.pak is missing."},
    });
}

} // namespace
