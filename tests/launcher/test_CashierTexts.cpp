/*
 * Holds the launcher's messages to their exact wording, so that a changed word, space or line
 * break in a text shows up as a failed test. The first test composes each message from sample
 * paths and reasons and hands a table of name, composed text and expected text to one shared
 * check. The second feeds in paths that look like format placeholders, which a composer that fills
 * its template in several passes would garble. The two tests share no state and may run in either
 * order.
 */
#include "launcher/CashierTexts.h"

#include "tests/support/ComposedTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace texts = launcher::CashierTexts;

// Each composed message with a path and a reason in it, word for word.
TEST(CashierTexts, ComposedMessagesReadAsWritten) {
    // The home folder is the start of the longer path below, so the rows can name the home itself,
    // a folder inside it (home + "/.local") or the program's own folder, and show that a message
    // prints the path it was given.
    const QString home = "/home/kasa";
    const QString folder = "/home/kasa/.local/lib/kestrava-tahsilat";
    // Each row is a label, the composed text and the expected text. A line break inside the
    // message is written as \n; the breaks between adjacent literals are only layout, so each
    // piece must carry its own trailing space.
    ExpectWordForWord({
        {"Failed", texts::Failed(folder, "izin yok"),
         "Kestrava Tahsilat başlatılamadı: /home/kasa/.local/lib/kestrava-tahsilat: izin yok"},
        {"NoSpace", texts::NoSpace(folder),
         "Kestrava Tahsilat başlatılamadı: ev klasörünüzde yer kalmadı.\n\n"
         "Programın size ait kopyası /home/kasa/.local/lib/kestrava-tahsilat içine yazılamadı. "
         "Yer açıp programı yeniden başlatın."},
        {"Unsafe", texts::Unsafe(home + "/.local", texts::OthersMayWrite),
         "Kestrava Tahsilat başlatılamadı: /home/kasa/.local güvenli değil (başkaları da "
         "yazabiliyor).\n\n"
         "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
         "yöneticinize başvurun."},
        {"Unsafe, a link", texts::Unsafe(folder, texts::NotAFolder),
         "Kestrava Tahsilat başlatılamadı: /home/kasa/.local/lib/kestrava-tahsilat güvenli değil "
         "(bir klasör değil, bir bağlantı ya da dosya).\n\n"
         "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
         "yöneticinize başvurun."},
        {"Unsafe, another user's", texts::Unsafe(folder, texts::AnotherUsers),
         "Kestrava Tahsilat başlatılamadı: /home/kasa/.local/lib/kestrava-tahsilat güvenli değil "
         "(başka bir kullanıcıya ait).\n\n"
         "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
         "yöneticinize başvurun."},
        {"UnsafeHome", texts::UnsafeHome(home),
         "Kestrava Tahsilat başlatılamadı: ev klasörünüz /home/kasa güvenli değil (başkaları da "
         "yazabiliyor).\n\n"
         "Program ev klasörünüzde giriş bilgilerinizi saklar. Sistem yöneticinizden ev "
         "klasörünüzün izinlerini düzeltmesini isteyin."},
        {"ForeignHome", texts::ForeignHome("/home/mudur"),
         "Kestrava Tahsilat başlatılamadı: ev klasörü olarak verilen /home/mudur başka bir "
         "kullanıcıya ait.\n\n"
         "HOME değişkeni kendi ev klasörünüzü göstermiyor. Programı kendi oturumunuzdan "
         "başlatın ya da sistem yöneticinize başvurun; bu klasöre dokunmayın."},
        {"NoExec", texts::NoExec(folder),
         "Kestrava Tahsilat başlatılamadı: ev klasörünüzden program çalıştırılamıyor (klasör "
         "\"noexec\" ile bağlanmış).\n\n"
         "Program her kullanıcı için kendi kopyasını /home/kasa/.local/lib/kestrava-tahsilat "
         "içinde çalıştırır. Sistem yöneticinizden ev klasörünü program çalıştırılabilir "
         "biçimde bağlamasını isteyin."},
        {"MissingInstallation",
         texts::MissingInstallation("/usr/lib/kestrava-tahsilat/kestrava-tahsilat", "bulunamadı"),
         "Kestrava Tahsilat kurulumu eksik: /usr/lib/kestrava-tahsilat/kestrava-tahsilat "
         "açılamadı (bulunamadı)."},
    });
}

// A path that holds %1 or %2 is shown as it is, never filled in again.
TEST(CashierTexts, APathWithPlaceholdersIsShownAsItIs) {
    // With a template such as "%1: %2" and two arg calls in a row, the path would go in first and
    // bring its own markers along; the second call would then put the reason at the path's %1 and
    // give "/home/%2/izin yok: %2".
    EXPECT_EQ(texts::Failed("/home/%2/%1", "izin yok").toStdString(),
              "Kestrava Tahsilat başlatılamadı: /home/%2/%1: izin yok");
    // Here the path holds only %2, the marker a second pass would look for: the reason would then
    // appear twice, once inside the path.
    EXPECT_EQ(texts::Unsafe("/home/%2", texts::AnotherUsers).toStdString(),
              "Kestrava Tahsilat başlatılamadı: /home/%2 güvenli değil (başka bir kullanıcıya "
              "ait).\n\n"
              "Program bu klasörde giriş bilgilerinizi saklar. Klasörü kaldırın ya da sistem "
              "yöneticinize başvurun.");
}

} // namespace
