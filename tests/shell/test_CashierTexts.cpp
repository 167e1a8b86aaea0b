/*
 * Checks the wording of the shell's working-folder, lock and socket messages against full
 * literals, so a changed text needs its literal changed too.
 */
#include "shell/CashierTexts.h"

#include "tests/support/ComposedTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace texts = shell::CashierTexts;

// Each composed message with its path and reason, word for word.
TEST(CashierTexts, ComposedMessagesReadAsWritten) {
    // The lock and socket paths are built from this one, while the expected texts repeat it in
    // full.
    const QString folder = "/run/user/1000/kestrava-tahsilat";
    // The last row catches chained QString::arg calls: with "%1 (%2)", the second call would put
    // "bulunamadı" into the path's own %1.
    ExpectWordForWord({
        {"FolderNotMade", texts::FolderNotMade(folder, "izin yok"),
         "Çalışma klasörü oluşturulamadı: /run/user/1000/kestrava-tahsilat (izin yok)"},
        {"FolderNotSafe", texts::FolderNotSafe(folder),
         "Çalışma klasörü güvenli değil (başka bir kullanıcının ya da bir bağlantı): "
         "/run/user/1000/kestrava-tahsilat"},
        {"LockNotWritten", texts::LockNotWritten(folder + "/lock"),
         "Kilit dosyası yazılamadı: /run/user/1000/kestrava-tahsilat/lock"},
        {"SocketNotOpened", texts::SocketNotOpened(folder + "/socket", "adres kullanımda"),
         "Yerel soket açılamadı: /run/user/1000/kestrava-tahsilat/socket (adres kullanımda)"},
        {"a path with placeholders", texts::FolderNotMade("/home/%2/%1", "bulunamadı"),
         "Çalışma klasörü oluşturulamadı: /home/%2/%1 (bulunamadı)"},
    });
}

} // namespace
