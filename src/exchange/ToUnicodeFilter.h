#pragma once

#include <QHash>
#include <QIODevice>

class QFont;

// Passes a PDF through to its file and mends the text layer on the way.
//
// Qt's PDF writer names each glyph's character in a ToUnicode map and takes
// the lowest code point that the font gives the glyph. CJK fonts give the
// glyph of 目 also to the Kangxi radical ⽬ (U+2F6C), which comes first, so
// copied or searched text would read radicals instead of the ideographs
// drawn (玉, 金, 石, 青, 页 ... are common). The map is written in one
// piece, uncompressed, and each code is four hex digits; the radical is
// replaced by its ideograph in place, so no length or offset changes.
class ToUnicodeFilter : public QIODevice {
    Q_OBJECT
public:
    // Radical -> the ideograph that has the same glyph.
    using Table = QHash<char16_t, char16_t>;

    ToUnicodeFilter(QIODevice* target, const Table& table, QObject* parent = nullptr);

    // The radicals of both radical blocks that the font draws with the glyph
    // of an ideograph; without the font, the radicals' own decompositions.
    static Table tableFor(const QFont& font);
    static Table decompositions();
    // A ToUnicode map with every radical of the table replaced by its
    // ideograph; anything else comes back as it is.
    static QByteArray mended(const QByteArray& chunk, const Table& table);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice* m_target;
    Table m_table;
};
