/*
 * Checks that wiping a string or byte array empties the variable handed over but not a copy
 * sharing its buffer, and that the scope guards wipe when an exception leaves their scope.
 */
#include "base/SecureMemory.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(SecureMemory, WipingOneCopyLeavesASharedBufferToItsOtherOwner) {
    QString secret = QString("gizli-şifre").repeated(4);
    QString other = secret; // shares the buffer
    WipeString(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(other, QString("gizli-şifre").repeated(4));

    QByteArray bytes("gizli-bayt", 10);
    QByteArray otherBytes = bytes;
    WipeBytes(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(otherBytes, QByteArray("gizli-bayt"));
}

TEST(SecureMemory, WipesOnScopeExitAlsoOnAnException) {
    QByteArray bytes("gizli-bayt", 10);
    QString text = QString("gizli-şifre");
    unsigned char raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The guards live inside the try block, so unwinding has destroyed them before the checks; the
    // buffers live outside it, so they can still be examined.
    try {
        const WipeOnExit wipeBytes(bytes);
        const WipeOnExit wipeText(text);
        const WipeOnExit wipeRaw(raw, sizeof raw);
        throw std::runtime_error("leaving early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(text.isEmpty());
    for (unsigned char byte : raw)
        EXPECT_EQ(byte, 0);
}

} // namespace
