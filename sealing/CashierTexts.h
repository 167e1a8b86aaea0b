#pragma once
#include <QString>

// Why the password could not be sealed or the key not found, as the cashier reads it in the error
// box. The keyring module's own texts are in keyring/CashierTexts_linux.h.
namespace sealing::CashierTexts {

inline const QString NoMemoryForKey = "Şifre anahtarı için bellek ayrılamadı.";
inline const QString CryptoLibraryNotStarted = "Şifreleme kitaplığı başlatılamadı.";
inline const QString NoKey = "Şifre anahtarı bulunamadı.";

// The key file of the user's own, where no Secret Service runs; `reason` is the system's.
QString UnusableKeyFile(const QString& path);
QString KeyFileNotCreated(const QString& path, const QString& reason);

// The keyring module could not be loaded: `problem` is one of the reasons below, the system's
// or the dynamic loader's.
QString KeyringModuleNotLoaded(const QString& problem);
QString NotOnLibraryPath(const QString& moduleFile);
QString NotALibraryFile(const QString& path);
inline const QString ModuleNotCopied = "Modül belleğe kopyalanamadı";
QString OfAnotherVersion(const QString& moduleFile);
// `why` is one of the damages that follow, of the module's ELF image of `size` bytes.
QString DamagedModule(const QString& path, const QString& why);
QString NoElfHeader(qint64 size);
inline const QString ForeignElfHeader = "ELF başlığı bu makineye göre değil ya da bozuk";
QString ProgramHeadersPastTheEnd(qint64 size);
inline const QString ProgramHeadersUnreadable = "program başlıkları okunamadı";
QString SegmentPastTheEnd(qint64 size, quint64 segmentEnd);
inline const QString LoadedSegmentDamaged = "yüklenen bir bölümün başlığı bozuk";
inline const QString NothingToLoad = "yüklenecek bölümü yok";

// Windows (DPAPI).
inline const QString NotSealedTooLarge = "Şifre korunamadı: veri çok büyük.";
QString NotSealedWindowsError(unsigned long errorCode);

} // namespace sealing::CashierTexts
