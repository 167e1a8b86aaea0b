#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Follows the record layer of one direction of a TLS connection, whose record headers (type,
// version, length) travel in the clear, to tell where application data begins. The records'
// content stays sealed; nothing here reads it.
class TlsRecordStream {
public:
    static constexpr uint8_t ApplicationData = 23;

    // Takes the next bytes of the direction; gives the offsets in them at which application-data
    // records begin.
    std::vector<size_t> Feed(const uint8_t* bytes, size_t size);

private:
    uint8_t header_[5] = {};
    size_t headerFilled_ = 0;
    size_t bodyLeft_ = 0;
};
