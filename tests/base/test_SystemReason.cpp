#include "base/SystemReason_linux.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

namespace {

struct Case {
    int error;
    const char* reason;
};

// The failures a cashier's desktop meets: its home or the program's folder read-only, full or
// not the user's, a file or folder gone, a failing disk, too many open files, too long a name.
const Case Cases[] = {
    {EROFS, "dosya sistemi salt okunur"},
    {ENOSPC, "diskte yer kalmadı"},
    {EDQUOT, "disk kotanız doldu"},
    {EACCES, "izin yok"},
    {EPERM, "izin yok"},
    {ENOENT, "bulunamadı"},
    {EIO, "disk okunurken ya da yazılırken bir giriş/çıkış hatası oldu"},
    {EMFILE, "programın açık dosya sayısı sınıra ulaştı"},
    {ENFILE, "sistemin açık dosya sayısı sınıra ulaştı"},
    {ENAMETOOLONG, "adı çok uzun"},
    {ENOTDIR, "yolundaki bir ad klasör değil"},
    {ELOOP, "yolunda çok fazla sembolik bağlantı var"},
};

class SystemReasonTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { std::setlocale(LC_ALL, GetParam()); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// The session's locale changes the system's own texts, never these.
TEST_P(SystemReasonTest, CommonFailuresAreToldInTurkish) {
    for (const Case& known : Cases)
        EXPECT_EQ(SystemReason(known.error), known.reason) << "errno " << known.error;
}

TEST_P(SystemReasonTest, AnUnknownFailureIsNamedByItsSymbol) {
    EXPECT_EQ(SystemReason(ENOTSOCK), "beklenmeyen bir sistem hatası (ENOTSOCK)");
    EXPECT_EQ(SystemReason(100000), "beklenmeyen bir sistem hatası (hata 100000)");
}

INSTANTIATE_TEST_SUITE_P(Locales, SystemReasonTest,
                         ::testing::Values("C", "C.UTF-8", "tr_TR.UTF-8", "en_US.UTF-8"));

} // namespace
