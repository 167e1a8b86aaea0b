/*
 * Checks that wiping a QString or QByteArray empties that object while a copy sharing its buffer
 * keeps the text.
 */
#include "platform/SecureMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(SecureMemory, WipingOneCopyLeavesASharedBufferToItsOtherOwner) {
    QString secret = QString("gizli-şifre").repeated(4);
    QString other = secret; // shares the buffer
    // Overwriting the shared buffer in place would destroy the text of other as well.
    WipeString(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(other, QString("gizli-şifre").repeated(4));

    QByteArray bytes("gizli-bayt", 10);
    QByteArray otherBytes = bytes;
    WipeBytes(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(otherBytes, QByteArray("gizli-bayt"));
}

} // namespace
