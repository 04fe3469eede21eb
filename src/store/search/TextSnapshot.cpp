#include "store/search/TextSnapshot.h"

#include "store/database/Database.h"
#include "store/database/SearchIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

namespace {

// Rows per read transaction.
constexpr int Chunk = 20000;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Only for such text does a byte match mean what LIKE's character match means.
bool validUtf8(const unsigned char* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned int cp = 0;
        unsigned int min = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + std::size_t(more) >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char b = s[i + std::size_t(k)];
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

// A category value the search's "f1=?" compares as this number; false when
// only SQL can say.
bool category(const Statement& s, int column, qint32* out)
{
    if (s.isNull(column)) {
        *out = 0; // never equal to a chosen category
        return true;
    }
    if (!s.isInteger(column))
        return false;
    const qint64 v = s.int64(column);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    *out = qint32(v);
    return true;
}

struct PlaceOrder {
    bool operator()(const TextSnapshot::Place& a, const TextSnapshot::Place& b) const
    {
        return std::tie(a.live, a.f1, a.f2, a.f3) < std::tie(b.live, b.f1, b.f2, b.f3);
    }
};

} // namespace

std::unique_ptr<TextSnapshot> TextSnapshot::read(Database& db, const QString& column,
                                                 qint64 maxBytes, const KeepGoing& keepGoing,
                                                 StoreError* error)
{
    // The column name goes into the SQL: only an indexed text column.
    if (!SearchIndex::isIndexed(column)) {
        StoreError::fromCode(SQLITE_MISUSE, QStringLiteral("not a text column")).reportTo(error);
        return nullptr;
    }
    auto snap = std::make_unique<TextSnapshot>();
    snap->column = column;
    Statement s(
        db, QStringLiteral(
                "SELECT id, lower(%1), coalesce(del=0, 0), f1, f2, f3, typeof(%1)='blob' FROM cp "
                "WHERE id > ? ORDER BY id LIMIT %2")
                .arg(column)
                .arg(Chunk));
    qint64 after = std::numeric_limits<qint64>::min();
    std::map<Place, quint32, PlaceOrder> placeIndex;
    while (true) {
        if (keepGoing && !keepGoing()) {
            StoreError::fromCode(SQLITE_INTERRUPT, QStringLiteral("stopped")).reportTo(error);
            return nullptr;
        }
        s.reset();
        s.bind(1, after);
        int rows = 0;
        while (s.next()) {
            ++rows;
            after = s.int64(0);
            const QByteArrayView text = s.utf8(1);
            const char* bytes = text.data();
            std::size_t n = std::size_t(text.size());
            // LIKE reads a text up to its first NUL.
            if (const void* nul = n ? std::memchr(bytes, 0, n) : nullptr)
                n = std::size_t(static_cast<const char*>(nul) - bytes);
            qint32 f[3] = {0, 0, 0};
            // LIKE does not read a blob as lower() does.
            const bool plain =
                s.int64(6) == 0 && validUtf8(reinterpret_cast<const unsigned char*>(bytes), n) &&
                category(s, 3, &f[0]) && category(s, 4, &f[1]) && category(s, 5, &f[2]);
            const bool live = s.int64(2) != 0;
            snap->liveRows += live ? 1 : 0;
            if (!plain) {
                snap->odd.push_back(after);
                snap->oddLive.push_back(live ? 1 : 0);
                continue;
            }
            snap->ids.push_back(after);
            snap->texts.append(bytes, n);
            snap->texts.push_back('\0');
            if (qint64(snap->texts.size()) > maxBytes)
                return nullptr;
            snap->ends.push_back(quint32(snap->texts.size() - 1));
            const Place here{live, f[0], f[1], f[2]};
            auto known = placeIndex.find(here);
            if (known == placeIndex.end()) {
                known = placeIndex.emplace(here, quint32(snap->places.size())).first;
                snap->places.push_back(here);
            }
            snap->place.push_back(known->second);
        }
        if (s.storeError().isError()) {
            s.storeError().reportTo(error);
            return nullptr;
        }
        if (rows < Chunk)
            break;
    }
    for (const char b : snap->texts)
        ++snap->histogram[uchar(b)];
    // Held for long: no room kept for growth.
    snap->texts.shrink_to_fit();
    snap->ids.shrink_to_fit();
    snap->ends.shrink_to_fit();
    snap->place.shrink_to_fit();
    snap->odd.shrink_to_fit();
    snap->oddLive.shrink_to_fit();
    return snap;
}

QByteArray TextSnapshot::pattern(const QString& keyword)
{
    QByteArray out = keyword.toUtf8();
    if (out.isEmpty() || out.contains('\0'))
        return {};
    for (char& b : out) {
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
    }
    return out;
}

void TextSnapshot::match(const QByteArray& pattern, qint64 f1, qint64 f2, qint64 f3,
                         const std::vector<qint64>& skip, std::vector<qint64>* out) const
{
    if (pattern.isEmpty())
        return;
    const char* base = texts.data();
    const std::size_t size = texts.size();
    const std::size_t rows = ids.size();
    // Which places the search takes, decided once.
    std::vector<quint8> wanted(places.size());
    for (std::size_t p = 0; p < places.size(); ++p) {
        const Place& at = places[p];
        wanted[p] = at.live && (f1 <= 0 || f1 == at.f1) && (f2 <= 0 || f2 == at.f2) &&
                    (f3 <= 0 || f3 == at.f3);
    }
    // The keyword's rarest byte in these texts is looked for with memchr and
    // the keyword compared where it turns up: a keyword of one CJK character
    // is three bytes, which limits memmem's skips to two bytes at a time.
    const std::size_t length = std::size_t(pattern.size());
    std::size_t rare = 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (histogram[uchar(pattern[qsizetype(k)])] < histogram[uchar(pattern[qsizetype(rare)])])
            rare = k;
    }
    const int rareByte = uchar(pattern[qsizetype(rare)]);
    // The next place at or after from where the keyword starts.
    auto find = [&](std::size_t from) -> std::size_t {
        while (from + length <= size) {
            const void* seen = std::memchr(base + from + rare, rareByte, size - from - rare);
            if (!seen)
                break;
            const std::size_t start = std::size_t(static_cast<const char*>(seen) - base) - rare;
            if (start + length <= size &&
                std::memcmp(base + start, pattern.constData(), length) == 0)
                return start;
            from = start + 1;
        }
        return size;
    };
    std::size_t pos = 0;
    std::size_t row = 0;
    auto skipped = skip.begin();
    while (pos < size && row < rows) {
        const std::size_t at = find(pos);
        if (at >= size)
            break;
        // The row holding the hit: a near one is stepped to, a far one found.
        int steps = 0;
        while (ends[row] < at && ++steps < 8)
            ++row;
        if (ends[row] < at)
            row = std::size_t(
                std::upper_bound(ends.begin() + qsizetype(row), ends.end(), quint32(at)) -
                ends.begin());
        // A hit never spans a NUL, so ends[row] > at here.
        if (wanted[place[row]]) {
            const qint64 id = ids[row];
            skipped = std::lower_bound(skipped, skip.end(), id);
            if (skipped == skip.end() || *skipped != id)
                out->push_back(id);
        }
        pos = std::size_t(ends[row]) + 1;
        ++row;
    }
}

bool TextSnapshot::wasLive(qint64 id) const
{
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        return places[place[std::size_t(at - ids.begin())]].live;
    const auto odd = std::lower_bound(this->odd.begin(), this->odd.end(), id);
    if (odd != this->odd.end() && *odd == id)
        return oddLive[std::size_t(odd - this->odd.begin())] != 0;
    return false;
}

std::size_t TextSnapshot::bytes() const
{
    return texts.capacity() + ids.capacity() * sizeof(qint64) + ends.capacity() * sizeof(quint32) +
           place.capacity() * sizeof(quint32) + places.capacity() * sizeof(Place) +
           odd.capacity() * sizeof(qint64) + oddLive.capacity();
}
