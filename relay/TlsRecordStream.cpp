/*
 * Walks the bytes as a small state machine that fills a five-byte header, then skips the body
 * whose length it names. Both counts outlive a call, so a record may be cut anywhere between
 * calls.
 */
#include "relay/TlsRecordStream.h"

#include <algorithm>

std::vector<size_t> TlsRecordStream::Feed(const uint8_t* bytes, size_t size) {
    std::vector<size_t> applicationData;
    size_t at = 0;
    while (at < size) {
        if (bodyLeft_ > 0) {
            const size_t step = std::min(bodyLeft_, size - at);
            bodyLeft_ -= step;
            at += step;
            continue;
        }
        if (headerFilled_ == 0 && bytes[at] == ApplicationData)
            applicationData.push_back(at);
        header_[headerFilled_++] = bytes[at++];
        if (headerFilled_ == sizeof header_) {
            // The length is big-endian: bytes 1 and 2 give 258. With length 0 the next byte starts
            // a new header.
            bodyLeft_ = size_t(header_[3]) << 8 | header_[4];
            headerFilled_ = 0;
        }
    }
    return applicationData;
}
