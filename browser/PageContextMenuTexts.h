#pragma once
#include <QString>

// What the page's own menu says: the program's words, not the engine's.
namespace PageContextMenuTexts {

inline const QString Back = "Geri";
inline const QString Forward = "İleri";
inline const QString Reload = "Yenile";
inline const QString Cut = "Kes";
inline const QString Copy = "Kopyala";
inline const QString Paste = "Yapıştır";
inline const QString SelectAll = "Tümünü seç";

} // namespace PageContextMenuTexts
