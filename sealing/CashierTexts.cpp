/*
 * Builds the Turkish error sentences that carry a path, size or system reason. Each function only
 * fills placeholders and returns a new string, with no shared state. The lowercase damage phrases
 * lack a full stop because DamagedModule embeds them and adds it.
 */
#include "sealing/CashierTexts.h"

namespace sealing::CashierTexts {

QString UnusableKeyFile(const QString& path) {
    return QStringLiteral("Şifre anahtarı dosyası kullanılamıyor: %1. Dosya yalnızca size ait, "
                          "yalnızca sizin okuyabileceğiniz (0600) ve 32 bayt olmalı.")
        .arg(path);
}

QString KeyFileNotCreated(const QString& path, const QString& reason) {
    // Both values go in one arg call, so a "%2" inside the path stays literal instead of being
    // replaced by the reason.
    return QStringLiteral("Şifre anahtarı dosyası oluşturulamadı: %1 (%2)").arg(path, reason);
}

QString KeyringModuleNotLoaded(const QString& problem) {
    return QStringLiteral("Anahtarlık modülü yüklenemedi: şifre saklanamadı. (%1)").arg(problem);
}

QString NotOnLibraryPath(const QString& moduleFile) {
    return QStringLiteral("%1 programın kitaplık yolunda yok.").arg(moduleFile);
}

QString NotALibraryFile(const QString& path) {
    return QStringLiteral("%1 bir kitaplık dosyası değil.").arg(path);
}

QString OfAnotherVersion(const QString& moduleFile) {
    return QStringLiteral("%1 bu programın sürümüne ait değil.").arg(moduleFile);
}

QString DamagedModule(const QString& path, const QString& why) {
    return QStringLiteral("%1 bozuk: %2.").arg(path, why);
}

QString NoElfHeader(qint64 size) {
    return QStringLiteral("ELF başlığı yok (dosya %1 bayt)").arg(size);
}

QString ProgramHeadersPastTheEnd(qint64 size) {
    return QStringLiteral("program başlıkları dosyanın sonunu aşıyor (dosya %1 bayt)").arg(size);
}

QString SegmentPastTheEnd(qint64 size, quint64 segmentEnd) {
    // Chained arg calls fill the lowest marker first, so size must precede segmentEnd; digits
    // cannot introduce new markers.
    return QStringLiteral("bir bölümü dosyanın sonunu aşıyor (dosya %1 bayt, bölüm %2 bayta "
                          "uzanıyor)")
        .arg(size)
        .arg(segmentEnd);
}

QString NotSealedWindowsError(unsigned long errorCode) {
    // The code is printed in decimal: 0x80090005 reads 2148073477.
    return QStringLiteral("Şifre korunamadı (Windows hata kodu %1).").arg(errorCode);
}

} // namespace sealing::CashierTexts
