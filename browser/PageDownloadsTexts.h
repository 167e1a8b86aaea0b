#pragma once
#include <QString>

// What the program says about a file a page offers: the notice's words and its buttons.
namespace PageDownloadsTexts {

inline const QString Saved = "Dosya kaydedildi: %1";
inline const QString Refused = "Dosya kaydedilmedi: %1 portalın kendi sayfasından istenmedi.";
inline const QString Failed = "Dosya kaydedilemedi: %1 (%2).";
inline const QString Open = "Aç";
inline const QString Close = "Kapat";
// A name for a file whose offered name has nothing usable in it.
inline const QString DefaultName = "indirilen-dosya";

// Why a file could not be saved.
inline const QString FolderRefused = "İndirilenler klasörüne yazılamadı";
inline const QString NoSpace = "diskte yer kalmadı";
inline const QString ConnectionLost = "bağlantı kesildi";
inline const QString ServerRefused = "portal dosyayı vermedi";
inline const QString Stopped = "indirme durdu";

} // namespace PageDownloadsTexts
