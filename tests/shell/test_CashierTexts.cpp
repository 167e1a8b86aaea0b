#include "shell/CashierTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace texts = shell::CashierTexts;

struct Case {
    const char* name;
    QString text;
    const char* expected;
};

// Each composed message with its path and reason, word for word.
TEST(CashierTexts, ComposedMessagesReadAsWritten) {
    const QString folder = "/run/user/1000/kestrava-tahsilat";
    const Case cases[] = {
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
    };
    for (const Case& message : cases) {
        SCOPED_TRACE(message.name);
        EXPECT_EQ(message.text.toStdString(), message.expected);
    }
}

} // namespace
