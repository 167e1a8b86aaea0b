/*
 * Builds TLS records by hand and checks that the stream reports where application data records
 * begin, as offsets into the bytes of the current Feed call. A stream keeps its place between
 * calls, so a record may arrive in pieces.
 */
#include "relay/TlsRecordStream.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Record(uint8_t type, size_t length) {
    // The length goes high byte first: 300 becomes 1, 44.
    Bytes record = {type, 3, 3, uint8_t(length >> 8), uint8_t(length & 0xff)};
    record.resize(record.size() + length, type == TlsRecordStream::ApplicationData ? 23 : 0x42);
    return record;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(TlsRecordStream, FindsApplicationDataAfterTheHandshake) {
    TlsRecordStream stream;
    const Bytes bytes = Joined({Record(22, 300), Record(20, 1), Record(23, 40)});
    // The records before it take 5 + 300 and 5 + 1 bytes, so the third starts at 311.
    EXPECT_EQ(stream.Feed(bytes.data(), bytes.size()), std::vector<size_t>{311});
}

TEST(TlsRecordStream, ContentThatLooksLikeAHeaderIsNotOne) {
    // Every content byte of these records is 23; only the record headers count.
    TlsRecordStream stream;
    const Bytes bytes = Joined({Record(22, 23), Record(23, 5)});
    EXPECT_EQ(stream.Feed(bytes.data(), bytes.size()), std::vector<size_t>{28});
    const Bytes more = Record(21, 2);
    EXPECT_EQ(stream.Feed(more.data(), more.size()), std::vector<size_t>{});
}

TEST(TlsRecordStream, FollowsRecordsSplitAtAnyByte) {
    const Bytes bytes = Joined({Record(22, 70), Record(23, 9), Record(23, 3)});
    // The first and last cuts leave one of the two feeds empty.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        TlsRecordStream stream;
        std::vector<size_t> starts;
        for (const auto& [from, to] : {std::pair{size_t(0), cut}, std::pair{cut, bytes.size()}})
            for (const size_t start : stream.Feed(bytes.data() + from, to - from))
                starts.push_back(from + start);
        // 75 is 5 + 70, and 89 is 75 + 5 + 9, wherever the cut falls.
        EXPECT_EQ(starts, (std::vector<size_t>{75, 89})) << "cut at " << cut;
    }
}

} // namespace
