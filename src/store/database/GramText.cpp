#include "store/database/GramText.h"

namespace {

// The end of the character that starts at i (the engine's own rule).
qsizetype characterEnd(const char* data, qsizetype size, qsizetype i)
{
    const auto lead = uchar(data[i++]);
    if (lead >= 0xC0) {
        while (i < size && (uchar(data[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

char* writeHex(char* to, const char* data, qsizetype from, qsizetype end)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (qsizetype i = from; i < end; ++i) {
        const auto b = uchar(data[i]);
        *to++ = Digits[b >> 4];
        *to++ = Digits[b & 0x0F];
    }
    return to;
}

} // namespace

namespace GramText {

qint64 append(QByteArray* out, char mark, QByteArrayView folded)
{
    const char* data = folded.data();
    qsizetype size = folded.size();
    // The engine's text functions stop at a NUL.
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            size = i;
            break;
        }
    }
    // Written in place: each byte is in at most two pairs (four hex digits),
    // each position adds a mark and a blank.
    const qsizetype had = out->size();
    out->resize(had + 6 * size);
    char* const begin = out->data() + had;
    char* to = begin;
    qint64 count = 0;
    qsizetype start = 0;
    qsizetype next = size > 0 ? characterEnd(data, size, 0) : 0;
    while (start < size) {
        const qsizetype after = next < size ? characterEnd(data, size, next) : next;
        if (count > 0)
            *to++ = ' ';
        *to++ = mark;
        to = writeHex(to, data, start, after);
        ++count;
        start = next;
        next = after;
    }
    out->resize(had + (to - begin));
    return count;
}

} // namespace GramText
