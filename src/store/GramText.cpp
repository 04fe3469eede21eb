/*
 * Turns folded UTF-8 text into space-separated tokens, one per character. Each token is the mark
 * followed by the uppercase hex of that character's bytes and the next character's bytes, so "ab"
 * with mark 'x' gives "x6162 x62" and returns 2.
 */
#include "store/GramText.h"

namespace {

// The end of the character that starts at i (the engine's own rule).
qsizetype characterEnd(const char* data, qsizetype size, qsizetype i)
{
    const auto lead = uchar(data[i++]);
    // A lead byte of 0xC0 or more takes the continuation bytes that follow it; any other byte is a
    // character by itself.
    if (lead >= 0xC0) {
        while (i < size && (uchar(data[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

void appendHex(QByteArray* out, const char* data, qsizetype from, qsizetype to)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (qsizetype i = from; i < to; ++i) {
        const auto b = uchar(data[i]);
        out->append(Digits[b >> 4]);
        out->append(Digits[b & 0x0F]);
    }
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
    qint64 count = 0;
    qsizetype start = 0;
    qsizetype next = size > 0 ? characterEnd(data, size, 0) : 0;
    while (start < size) {
        // The last character has none after it, so after stays at next and its token holds that
        // character alone.
        const qsizetype after = next < size ? characterEnd(data, size, next) : next;
        if (count > 0)
            out->append(' ');
        out->append(mark);
        appendHex(out, data, start, after);
        ++count;
        start = next;
        next = after;
    }
    return count;
}

} // namespace GramText
