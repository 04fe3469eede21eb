#include "importing/TextEncoding.h"

namespace {

// Bytes a UTF-8 sequence beginning with lead has in all, 0 for a byte no
// sequence begins with (continuation bytes, C0/C1, F5 and above).
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Valid UTF-8, overlong forms, surrogates and code points past U+10FFFF
// refused. A sequence cut by the end of the head is taken as valid: the head
// is a piece of the file, and the rest of the character follows it.
bool isUtf8(const QByteArray& head)
{
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0)
            return false;
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return true;
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            if (k == 1) {
                if ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F) ||
                    (lead == 0xF0 && c < 0x90) || (lead == 0xF4 && c > 0x8F))
                    return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

namespace TextEncoding {

Detected detect(const QByteArray& head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {Kind::Utf8, true, 3};
    if (head.startsWith("\xFF\xFE"))
        return {Kind::Utf16LE, true, 2};
    if (head.startsWith("\xFE\xFF"))
        return {Kind::Utf16BE, true, 2};
    constexpr qsizetype Enough = 64 * 1024;
    if (isUtf8(head.size() > Enough ? head.first(Enough) : head))
        return {Kind::Utf8, false, 0};
    return {Kind::Gb18030, false, 0};
}

QString name(Kind kind)
{
    switch (kind) {
    case Kind::Utf8:
        return QStringLiteral("UTF-8");
    case Kind::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case Kind::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case Kind::Gb18030:
        return QStringLiteral("GB18030（GBK）");
    }
    return {};
}

QStringList names()
{
    return {name(Kind::Utf8), name(Kind::Utf16LE), name(Kind::Utf16BE), name(Kind::Gb18030)};
}

const char* codecName(Kind kind)
{
    switch (kind) {
    case Kind::Utf8:
        return "UTF-8";
    case Kind::Utf16LE:
        return "UTF-16LE";
    case Kind::Utf16BE:
        return "UTF-16BE";
    case Kind::Gb18030:
        // Qt knows it through ICU; GB18030 is a superset of GBK and GB2312.
        return "GB18030";
    }
    return "UTF-8";
}

} // namespace TextEncoding
