/*
 * Reads the ELF header, then the whole program header table, then walks the segments, and stops at
 * the first thing wrong with a ModuleImage that holds only the reason. When all pass, the result
 * carries the end of the furthest loaded segment, which CopyOfModule uses to trim its copy before
 * sealing it.
 */
#include "sealing/ModuleImage_linux.h"

#include "base/AllBytes_linux.h"
#include "sealing/CashierTexts.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sealing {

namespace {

constexpr unsigned char NativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Whether [offset, offset + length) lies within the first `size` bytes, without overflow.
bool WithinFile(uint64_t offset, uint64_t length, off_t size) {
    const auto total = static_cast<uint64_t>(size);
    // Subtracting instead of adding keeps a huge header value from wrapping round: with size 100,
    // offset 90 and length 20, 20 > 10 fails. The first test keeps the subtraction from going
    // below zero.
    return offset <= total && length <= total - offset;
}

ModuleImage Damaged(const QString& why) {
    return ModuleImage{why, 0};
}

} // namespace

ModuleImage CheckModuleImage(int fd, off_t size) {
    ElfW(Ehdr) header;
    if (size < off_t(sizeof header) || !ReadAllAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return Damaged(CashierTexts::NoElfHeader(size));
    // The table is read straight into an array of the native Phdr, so the entry size must match
    // exactly. PN_XNUM means that the real count is stored elsewhere, so it is refused like a
    // count of zero.
    if (header.e_ident[EI_CLASS] != NativeClass || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return Damaged(CashierTexts::ForeignElfHeader);
    const uint64_t tableSize = uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (!WithinFile(header.e_phoff, tableSize, size))
        return Damaged(CashierTexts::ProgramHeadersPastTheEnd(size));
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!ReadAllAt(fd, segments.data(), tableSize, off_t(header.e_phoff)))
        return Damaged(CashierTexts::ProgramHeadersUnreadable);

    ModuleImage image;
    bool loads = false;
    for (const ElfW(Phdr) & segment : segments) {
        // Checked for segments of every type, before the PT_LOAD filter. Passing it also means
        // that the sum taken for loadedEnd below cannot overflow.
        if (!WithinFile(segment.p_offset, segment.p_filesz, size))
            return Damaged(
                CashierTexts::SegmentPastTheEnd(size, segment.p_offset + segment.p_filesz));
        if (segment.p_type != PT_LOAD)
            continue;
        if (segment.p_filesz > segment.p_memsz)
            return Damaged(CashierTexts::LoadedSegmentDamaged);
        loads = true;
        image.loadedEnd = std::max(image.loadedEnd, off_t(segment.p_offset + segment.p_filesz));
    }
    if (!loads)
        return Damaged(CashierTexts::NothingToLoad);
    return image;
}

} // namespace sealing
