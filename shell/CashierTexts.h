#pragma once
#include <QString>

// What the shell tells the person at the screen: why the program cannot start or come forward.
namespace shell::CashierTexts {

// On stderr when no display answers, before the program ends with 1 (no Qt yet to show a box).
inline constexpr char NoDisplayMessage[] =
    "kestrava-tahsilat: Kestrava Tahsilat başlatılamadı: ekran bulunamadı (ne bir Wayland "
    "oturumuna (WAYLAND_DISPLAY) ne bir X11 ekranına (DISPLAY) bağlanılabildi). Program bir "
    "masaüstü oturumunda çalışır.\n";

// The single instance's folder, lock and socket; `reason` is the system's (in Turkish) or Qt's.
QString FolderNotMade(const QString& folder, const QString& reason);
QString FolderNotSafe(const QString& folder);
QString LockNotWritten(const QString& lockFile);
QString SocketNotOpened(const QString& socket, const QString& reason);
inline const QString RunningOneUnreachable =
    "Program zaten çalışıyor, ama açık penceresine ulaşılamadı.";

} // namespace shell::CashierTexts
