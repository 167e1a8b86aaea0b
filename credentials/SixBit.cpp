/*
 * Both directions run bits through an accumulator: input enters at the low end, finished groups
 * leave from the top, and pending counts the bits still waiting; decoding looks its characters up
 * in a table built at compile time.
 */
#include "credentials/SixBit.h"

#include <array>

namespace {

constexpr int NotInAlphabet = -1;

// Position of each ASCII character in the alphabet, or NotInAlphabet.
constexpr std::array<int, 128> MakePositions() {
    std::array<int, 128> positions{};
    positions.fill(NotInAlphabet);
    for (int i = 0; i < int(SixBitAlphabet.size()); ++i)
        positions[static_cast<unsigned char>(SixBitAlphabet[i])] = i;
    return positions;
}

constexpr std::array<int, 128> Positions = MakePositions();

static_assert(SixBitAlphabet.size() == 64);

// The whole code unit is compared, so U+0141 is not taken for "A" by its low byte.
int PositionOf(QChar c) {
    return c.unicode() < Positions.size() ? Positions[c.unicode()] : NotInAlphabet;
}

} // namespace

QString SixBitEncode(const QByteArray& units) {
    QString text;
    text.reserve((units.size() * 8 + 5) / 6);
    int accumulator = 0;
    int pending = 0;
    for (const char unit : units) {
        accumulator = accumulator * 256 + static_cast<unsigned char>(unit);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            text += QLatin1Char(SixBitAlphabet[accumulator >> pending]);
            // Drops the bits just written, which keeps the accumulator small however long the
            // input is: a lone 0xFF gives "/" and leaves 3, which becomes "w" after the loop.
            accumulator &= (1 << pending) - 1;
        }
    }
    // The last 2 or 4 bits, filled up with zero bits on the right.
    if (pending > 0)
        text += QLatin1Char(SixBitAlphabet[accumulator << (6 - pending)]);
    return text;
}

QByteArray SixBitDecode(const QString& text) {
    QByteArray units;
    units.reserve(text.size() * 6 / 8);
    int accumulator = 0;
    int pending = 0;
    for (const QChar c : text) {
        const int position = PositionOf(c);
        if (position == NotInAlphabet)
            break;
        accumulator = accumulator * 64 + position;
        pending += 6;
        // At most 6 bits wait before a character is added, so no more than one unit is complete
        // here.
        if (pending >= 8) {
            pending -= 8;
            units += char(accumulator >> pending);
            accumulator &= (1 << pending) - 1;
        }
    }
    // Fewer than 8 bits left over: not a unit.
    return units;
}
