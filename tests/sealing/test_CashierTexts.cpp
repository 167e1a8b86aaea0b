/*
 * Pins the exact Turkish wording of the sealing messages by composing each one from fixed sample
 * values and comparing it with a full literal. Rows cover both the general texts and the keyring's
 * own, which live in separate namespaces. Some functions return only a reason, so those are
 * checked alone or nested in the message that carries them. Any change of wording, punctuation or
 * spacing has to be made in the expected literal as well.
 */
#include "sealing/CashierTexts.h"
#include "sealing/keyring/CashierTexts_linux.h"

#include "tests/support/ComposedTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace texts = sealing::CashierTexts;
namespace keyringTexts = sealing::keyring::CashierTexts;

// Each composed message with its path, size or reason, word for word.
TEST(CashierTexts, ComposedMessagesReadAsWritten) {
    // The expected texts of UnusableKeyFile and KeyFileNotCreated spell this path out again
    // instead of reusing the variable, so a change here must be repeated in both.
    const QString keyFile = "/home/kasiyer/.local/share/kestrava-tahsilat/sealing.key";
    // Passed where the message names the full path; the rows for the library path and for another
    // version pass the bare file name instead.
    const QString module = "/usr/lib/kestrava-tahsilat/libkestrava-keyring.so";
    // Each row holds a label, the composed text and the expected text. SegmentPastTheEnd takes the
    // file's size before the segment's end: 4096 and 20480 must read "dosya 4096 bayt, bölüm 20480
    // bayta". NoElfHeader and ProgramHeadersPastTheEnd have no full stop, being reasons for
    // DamagedModule to close. The last row's %2 and %1 belong to the path and must come out
    // unchanged.
    ExpectWordForWord({
        {"UnusableKeyFile", texts::UnusableKeyFile(keyFile),
         "Şifre anahtarı dosyası kullanılamıyor: "
         "/home/kasiyer/.local/share/kestrava-tahsilat/sealing.key. Dosya yalnızca size ait, "
         "yalnızca sizin okuyabileceğiniz (0600) ve 32 bayt olmalı."},
        {"KeyFileNotCreated", texts::KeyFileNotCreated(keyFile, "diskte yer kalmadı"),
         "Şifre anahtarı dosyası oluşturulamadı: "
         "/home/kasiyer/.local/share/kestrava-tahsilat/sealing.key (diskte yer kalmadı)"},
        {"KeyringModuleNotLoaded",
         texts::KeyringModuleNotLoaded(texts::NotOnLibraryPath("libkestrava-keyring.so")),
         "Anahtarlık modülü yüklenemedi: şifre saklanamadı. (libkestrava-keyring.so programın "
         "kitaplık yolunda yok.)"},
        {"NotALibraryFile", texts::NotALibraryFile(module),
         "/usr/lib/kestrava-tahsilat/libkestrava-keyring.so bir kitaplık dosyası değil."},
        {"OfAnotherVersion", texts::OfAnotherVersion("libkestrava-keyring.so"),
         "libkestrava-keyring.so bu programın sürümüne ait değil."},
        {"DamagedModule", texts::DamagedModule(module, texts::SegmentPastTheEnd(4096, 20480)),
         "/usr/lib/kestrava-tahsilat/libkestrava-keyring.so bozuk: bir bölümü dosyanın sonunu "
         "aşıyor (dosya 4096 bayt, bölüm 20480 bayta uzanıyor)."},
        {"NoElfHeader", texts::NoElfHeader(12), "ELF başlığı yok (dosya 12 bayt)"},
        {"ProgramHeadersPastTheEnd", texts::ProgramHeadersPastTheEnd(64),
         "program başlıkları dosyanın sonunu aşıyor (dosya 64 bayt)"},
        {"NotSealedWindowsError", texts::NotSealedWindowsError(5),
         "Şifre korunamadı (Windows hata kodu 5)."},
        {"KeyringFolderRefuses",
         keyringTexts::KeyringFolderRefuses("/home/kasiyer/.local/share/keyrings",
                                            "salt okunur dosya sistemi"),
         "Şifre saklanamadı: anahtarlık yeni kaydı /home/kasiyer/.local/share/keyrings klasörüne "
         "yazamıyor (salt okunur dosya sistemi). Sistem yöneticinize başvurun."},
        {"BrokenKeyringKey", keyringTexts::BrokenKeyringKey(),
         "Anahtarlıktaki \"Kestrava Tahsilat şifre anahtarı\" kaydı bozuk: şifre saklanamadı."},
        {"KeyringTimedOut", keyringTexts::KeyringTimedOut(25),
         "Anahtarlık 25 saniye içinde yanıt vermedi: şifre saklanamadı. Oturum anahtarlığını "
         "denetleyip yeniden deneyin."},
        {"UnreachableKeyring", keyringTexts::UnreachableKeyring("The name is not activatable"),
         "Anahtarlığa ulaşılamadı, şifre saklanamadı: The name is not activatable"},
        {"a path with placeholders", texts::UnusableKeyFile("/home/%2/%1"),
         "Şifre anahtarı dosyası kullanılamıyor: /home/%2/%1. Dosya yalnızca size ait, yalnızca "
         "sizin okuyabileceğiniz (0600) ve 32 bayt olmalı."},
    });
}

} // namespace
