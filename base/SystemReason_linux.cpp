/*
 * Turns an errno value into a Turkish phrase by searching a fixed table in order, with a fallback
 * that names the error's symbol or number.
 */
#include "base/SystemReason_linux.h"

#include <cerrno>
#include <cstring>

namespace {

struct Reason {
    int error;
    const char* text;
};

// The first match wins, so a value listed twice would keep its earlier text. EAGAIN covers
// EWOULDBLOCK too, which is the same number on Linux.
constexpr Reason Reasons[] = {
    {EROFS, "dosya sistemi salt okunur"},
    {ENOSPC, "diskte yer kalmadı"},
    {EDQUOT, "disk kotanız doldu"},
    {EACCES, "izin yok"},
    {EPERM, "izin yok"},
    {ENOENT, "bulunamadı"},
    {ENOTDIR, "yolundaki bir ad klasör değil"},
    {EISDIR, "bir klasör"},
    {EEXIST, "zaten var"},
    {ELOOP, "yolunda çok fazla sembolik bağlantı var"},
    {ENAMETOOLONG, "adı çok uzun"},
    {EIO, "disk okunurken ya da yazılırken bir giriş/çıkış hatası oldu"},
    {EMFILE, "programın açık dosya sayısı sınıra ulaştı"},
    {ENFILE, "sistemin açık dosya sayısı sınıra ulaştı"},
    {EFBIG, "dosya çok büyük"},
    {ETXTBSY, "dosya şu anda çalışan bir program"},
    {EBUSY, "kaynak şu anda kullanımda"},
    {EXDEV, "başka bir dosya sistemine taşınamaz"},
    {ENOMEM, "bellek yetmedi"},
    {ENODEV, "aygıt yok"},
    {ENXIO, "aygıt yok"},
    {ESTALE, "ağ dosya sistemindeki dosyaya artık ulaşılamıyor"},
    {EAGAIN, "kaynak geçici olarak kullanılamıyor"},
    {ETIMEDOUT, "zaman aşımına uğradı"},
    {ECONNREFUSED, "bağlantı reddedildi"},
};

} // namespace

std::string SystemReason(int error) {
    for (const Reason& reason : Reasons)
        if (reason.error == error)
            return reason.text;
    // Null for a number the C library does not know; the number itself is then shown, so 9999
    // gives "beklenmeyen bir sistem hatası (hata 9999)".
    const char* symbol = strerrorname_np(error);
    return std::string("beklenmeyen bir sistem hatası (") +
           (symbol ? symbol : "hata " + std::to_string(error)) + ")";
}
