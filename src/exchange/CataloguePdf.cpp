/*
 * Writes a PDF catalogue of the selected items. write opens the selection and lays out every item
 * once with a Catalogue that has no painter, only to count pages. It then reopens the selection
 * and draws the title page and each item with a second Catalogue that knows the total for the page
 * footers. Catalogue keeps a vertical cursor and a page counter, and both runs must take the same
 * page-break decisions; the thumbnail box is therefore reserved by whether a readable picture path
 * exists, not by decoding the picture. Output passes through ToUnicodeFilter into a SafeFile that
 * is committed only after drawing ends without a stream error.
 */
#include "exchange/CataloguePdf.h"

#include "common/DateText.h"
#include "exchange/CategoryPath.h"
#include "exchange/ExchangeLog.h"
#include "exchange/ToUnicodeFilter.h"
#include "files/SafeFile.h"
#include "store/attachments/StorePaths.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace {

// The writer's resolution; every layout coordinate is in device pixels at this density, so
// mm(25.4) is 300.
constexpr int Dpi = 300;
// The thumbnail side on paper; at 200 dpi ThumbPx is int(42 / 25.4 * 200) = int(330.7) = 330
// pixels.
constexpr double ThumbMm = 42.0;
// Pictures are decoded for 200 dpi in the thumbnail box: sharp on paper,
// small in the file.
constexpr int ThumbPx = int(ThumbMm / 25.4 * 200);

const QColor Ink(40, 30, 20);
const QColor Muted(110, 90, 70);
const QColor Rule(170, 140, 110);

// Converts millimetres to device units: mm(18) = 18 / 25.4 * 300 ≈ 212.6.
double mm(double v)
{
    return v / 25.4 * Dpi;
}

QFont font(double points, bool bold = false)
{
    QFont f;
    // Characters the CJK fonts lack (emoji, symbols) come from a font that has
    // them, when one is installed, rather than an empty box.
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Symbola"), QStringLiteral("Noto Color Emoji")});
    f.setPointSizeF(points);
    f.setBold(bold);
    // Shaping swaps in glyphs that the font's character map does not name
    // (digits after a full-width colon, for one), and the PDF's text layer
    // would lose them; Chinese and Latin text is drawn right without it.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QString caption(const Field& f)
{
    // Drops a trailing full-width colon from the field label; the title page adds its own colon
    // after each name.
    QString text = f.label;
    if (text.endsWith(QStringLiteral("：")))
        text.chop(1);
    return text;
}

// The text broken into lines that fit the width; paragraphs kept.
QStringList wrap(const QString& text, const QFont& f, double width, QPaintDevice* device)
{
    QStringList lines;
    QString normalised = text;
    // CR LF and lone CR both become LF before splitting, so "a\r\nb\rc" gives three paragraphs.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        // An empty paragraph becomes a blank line, so blank lines inside a value keep their
        // vertical space.
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, f, device);
        QTextOption option;
        // Breaking anywhere lets Chinese text and over-long words wrap inside the width rather
        // than overflow it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            // createLine returns an invalid line once the paragraph's text is used up.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

struct Row {
    QString caption;
    QStringList lines;
};

// Lays out the pages one after another. Run once without drawing to learn
// the number of pages, then again to draw them with "of M" at each foot.
class Catalogue {
public:
    // m_draw is true only when a painter is given, which is what separates the drawing run from
    // the counting run. Margins are 18 mm left and right, 22 mm at the top and 20 mm at the
    // bottom.
    Catalogue(QPdfWriter& writer, QPainter* painter, const CataloguePdf::Info& info,
              int totalPages = 0)
        : m_writer(writer), m_draw(painter), m_p(painter), m_info(info), m_totalPages(totalPages)
    {
        const QRectF page = QRectF(QPointF(0, 0), QSizeF(m_writer.width(), m_writer.height()));
        m_left = mm(18);
        m_right = page.width() - mm(18);
        m_top = mm(22);
        m_bottom = page.height() - mm(20);
        m_pageHeight = page.height();
        m_text = font(9.5);
        m_caption = font(9.5);
        m_heading = font(12, true);
        m_lineHeight = QFontMetricsF(m_text, &m_writer).lineSpacing();
        const QFontMetricsF captions(m_caption, &m_writer);
        // The caption column is measured over every field in FieldTable, including ones later
        // skipped, so every item and both runs share one column width.
        for (const Field& f : FieldTable::fields())
            m_captionWidth = qMax(m_captionWidth, captions.horizontalAdvance(caption(f)));
        m_captionWidth += mm(4);
    }

    // After the title page and the items, m_page holds the number of the last page started, which
    // is the total page count.
    int pages() const { return m_page; }

    void titlePage(qint64 count, qint64 quantity)
    {
        // The page count is set before the drawing check, so both runs start from the same page
        // number.
        m_page = 1;
        if (!m_draw)
            return;
        const double width = m_right - m_left;
        double y = mm(70);
        m_p->setPen(Ink);
        m_p->setFont(font(30, true));
        QRectF box(m_left, y, width, mm(18));
        m_p->drawText(box, Qt::AlignCenter, QStringLiteral("藏品目录"));
        y += mm(20);
        m_p->setFont(font(14));
        m_p->setPen(Muted);
        m_p->drawText(QRectF(m_left, y, width, mm(10)), Qt::AlignCenter,
                      QStringLiteral("岫澜收藏品管理系统"));
        y += mm(22);
        m_p->setPen(QPen(Rule, mm(0.3)));
        m_p->drawLine(QPointF(m_left + mm(30), y), QPointF(m_right - mm(30), y));
        y += mm(10);

        const QList<QPair<QString, QString>> facts = {
            // The file's name: where it lives is nobody's business on paper.
            {QStringLiteral("收藏文件"), QFileInfo(m_info.dataPath).fileName()},
            {QStringLiteral("导出日期"), DateText::shown(Item::dateText(m_info.when))},
            {QStringLiteral("目录范围"),
             m_info.wholeCollection ? QStringLiteral("全部藏品") : QStringLiteral("当前检索结果")},
            {QStringLiteral("藏品件数"), QString::number(count)},
            {QStringLiteral("藏品总数量"), QString::number(quantity)},
        };
        const QFont label = font(11);
        const QFont value = font(11);
        // Facts are spaced at 1.5 times the line spacing, more loosely than the item rows.
        const double lineHeight = QFontMetricsF(value, &m_writer).lineSpacing() * 1.5;
        const double labelWidth = mm(32);
        const double left = m_left + mm(30);
        const double valueWidth = m_right - mm(30) - left - labelWidth;
        for (const auto& [name, text] : facts) {
            m_p->setFont(label);
            m_p->setPen(Muted);
            m_p->drawText(QRectF(left, y, labelWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          name + QStringLiteral("："));
            m_p->setFont(value);
            m_p->setPen(Ink);
            // A long value such as a file name wraps inside the value column, and each line moves
            // y down.
            const QStringList lines = wrap(text, value, valueWidth, &m_writer);
            for (const QString& line : lines) {
                m_p->drawText(QRectF(left + labelWidth, y, valueWidth, lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineHeight;
            }
        }
    }

    // hasThumb reserves the picture's box: it is decided before decoding so
    // both runs lay out alike; a picture that then fails leaves the box empty.
    bool item(const Item& it, const CategoryNames& names, bool hasThumb, const QImage& thumb)
    {
        const double gap = mm(5);
        const double thumbSide = mm(ThumbMm);
        // The text column shrinks by the thumbnail side plus the gap only when a picture box is
        // reserved.
        const double textWidth = (m_right - m_left) - (hasThumb ? thumbSide + gap : 0);
        // The caption column fits the longest caption of all fields.
        const double captionWidth = m_captionWidth;
        const double valueWidth = textWidth - captionWidth;

        QList<Row> rows;
        for (const Field& f : FieldTable::fields()) {
            // The name is shown in the heading, so it and the id field get no row of their own.
            if (f.label.isEmpty() || f.kind == Field::Kind::Id || f.column == QLatin1String("name"))
                continue;
            QString value;
            if (f.kind == Field::Kind::Category) {
                // Of the category fields only f1 is shown, as the whole path CategoryPath builds
                // from it.
                if (f.column != QLatin1String("f1"))
                    continue;
                value = CategoryPath::of(it, names);
            } else if (f.kind == Field::Kind::Date) {
                value = DateText::shown(it.text(f));
            } else if (f.kind == Field::Kind::Attachments) {
                value = it.attachments().join(QStringLiteral("\n"));
            } else {
                value = it.text(f);
            }
            // Blank values are skipped, except the quantity row, which always appears.
            if (value.trimmed().isEmpty() && f.kind != Field::Kind::Quantity)
                continue;
            Row row{caption(f), wrap(value, m_text, valueWidth, &m_writer)};
            // The category leads, as a catalogue is read by it.
            if (f.kind == Field::Kind::Category)
                rows.prepend(row);
            else
                rows.append(row);
        }

        const double headingHeight = QFontMetricsF(m_heading, &m_writer).lineSpacing() + mm(2.5);
        double rowsHeight = 0;
        for (const Row& r : rows)
            rowsHeight += r.lines.size() * m_lineHeight + mm(0.8);
        // The block height is the heading, plus the taller of the rows and the picture box, plus 7
        // mm; it is used only to decide the page break.
        const double blockHeight =
            headingHeight + qMax(rowsHeight, hasThumb ? thumbSide : 0.0) + mm(7);

        // An item starts on a new page when it does not fit the rest of this
        // one but would fit a page of its own; a longer one runs on.
        if (m_page <= 1 || (m_y + blockHeight > m_bottom && m_y > m_top)) {
            // With m_page at 1 only the title page exists, so the first item always opens page 2.
            // The m_y > m_top test keeps an item taller than a page from leaving an empty page
            // behind.
            if (!newPage())
                return false;
        }

        // An item with no name still gets a visible heading.
        const QString name = it.name.isEmpty() ? QStringLiteral("（未命名）") : it.name;
        heading(name, it.id, false);
        const double blockTop = m_y;
        if (hasThumb && m_draw) {
            // The box sits at the top right of the block; the frame is drawn even when the picture
            // could not be decoded.
            const QRectF box(m_right - thumbSide, blockTop, thumbSide, thumbSide);
            QSizeF size = thumb.size();
            // The picture is scaled to fit the box with its aspect kept, for example 800×400 into
            // 496×496 gives 496×248, then centred.
            size.scale(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - size.width() / 2,
                                box.center().y() - size.height() / 2, size.width(), size.height());
            if (!thumb.isNull())
                m_p->drawImage(target, thumb);
            m_p->setPen(QPen(Rule, mm(0.2)));
            m_p->setBrush(Qt::NoBrush);
            m_p->drawRect(box);
        }
        // thumbBottom makes the block end below the picture even when there are only a few rows
        // beside it.
        double thumbBottom = hasThumb ? blockTop + thumbSide : 0;
        for (const Row& r : rows) {
            bool first = true;
            for (const QString& line : r.lines) {
                // Rows may split across pages. Before each line that would cross the bottom
                // margin, a new page starts with a continued heading. thumbBottom is reset because
                // the picture stayed on the earlier page.
                if (m_y + m_lineHeight > m_bottom) {
                    if (!newPage())
                        return false;
                    heading(name, it.id, true);
                    thumbBottom = 0;
                }
                // The counting run advances y by the same amount without drawing, so its page
                // breaks match the drawing run.
                if (!m_draw) {
                    m_y += m_lineHeight;
                    continue;
                }
                // The caption is drawn only beside the row's first line; lines carried onto a new
                // page appear without it.
                if (first) {
                    m_p->setFont(m_caption);
                    m_p->setPen(Muted);
                    m_p->drawText(QRectF(m_left, m_y, captionWidth, m_lineHeight),
                                  Qt::AlignLeft | Qt::AlignVCenter, r.caption);
                    first = false;
                }
                m_p->setFont(m_text);
                m_p->setPen(Ink);
                m_p->drawText(QRectF(m_left + captionWidth, m_y, valueWidth, m_lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, line);
                m_y += m_lineHeight;
            }
            m_y += mm(0.8);
        }
        // The separator rule goes below whichever is lower, the last row or the picture box.
        m_y = qMax(m_y, thumbBottom) + mm(3);
        if (m_draw) {
            m_p->setPen(QPen(Rule, mm(0.15)));
            m_p->drawLine(QPointF(m_left, m_y), QPointF(m_right, m_y));
        }
        m_y += mm(4);
        // The method returns false only when the writer could not start a new page.
        return true;
    }

private:
    void heading(const QString& name, qint64 id, bool continued)
    {
        // The counting run adds the same height as the drawing run, so both cursors stay in step.
        const double h = QFontMetricsF(m_heading, &m_writer).lineSpacing();
        if (!m_draw) {
            m_y += h + mm(2.5);
            return;
        }
        const QString idText = QStringLiteral("数据库ID：%1").arg(id);
        m_p->setFont(m_caption);
        m_p->setPen(Muted);
        const double idWidth = QFontMetricsF(m_caption, &m_writer).horizontalAdvance(idText);
        m_p->drawText(QRectF(m_right - idWidth, m_y, idWidth, h), Qt::AlignRight | Qt::AlignVCenter,
                      idText);
        m_p->setFont(m_heading);
        m_p->setPen(Ink);
        const double width = m_right - m_left - idWidth - mm(4);
        // The name is elided to the width left beside the right-aligned id, with the continuation
        // mark added before eliding.
        const QString shown = QFontMetricsF(m_heading, &m_writer)
                                  .elidedText(continued ? name + QStringLiteral("（续）") : name,
                                              Qt::ElideRight, width);
        m_p->drawText(QRectF(m_left, m_y, width, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        m_y += h + mm(2.5);
    }

    // Both runs count the page and reset y. Only the drawing run asks the writer for a page,
    // because QPainter::begin already opened the first page, which holds the title.
    bool newPage()
    {
        ++m_page;
        m_y = m_top;
        if (!m_draw)
            return true;
        if (!m_writer.newPage())
            return false;
        // Running head and page number.
        m_p->setFont(font(8));
        m_p->setPen(Muted);
        const double small = QFontMetricsF(font(8), &m_writer).lineSpacing();
        m_p->drawText(QRectF(m_left, m_top - mm(9), m_right - m_left, small),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("岫澜收藏品管理系统 · 藏品目录"));
        m_p->drawText(QRectF(m_left, m_top - mm(9), m_right - m_left, small),
                      Qt::AlignRight | Qt::AlignVCenter, QFileInfo(m_info.dataPath).fileName());
        m_p->setPen(QPen(Rule, mm(0.2)));
        m_p->drawLine(QPointF(m_left, m_top - mm(4)), QPointF(m_right, m_top - mm(4)));
        m_p->setPen(Muted);
        // The footer shows the page number over the total taken from the counting run.
        m_p->drawText(QRectF(m_left, m_pageHeight - mm(14), m_right - m_left, small),
                      Qt::AlignCenter,
                      QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page).arg(m_totalPages));
        return true;
    }

    QPdfWriter& m_writer;
    bool m_draw = false;
    QPainter* m_p = nullptr;
    const CataloguePdf::Info& m_info;
    int m_totalPages = 0;
    double m_left = 0, m_right = 0, m_top = 0, m_bottom = 0, m_pageHeight = 0;
    double m_y = 0;
    double m_lineHeight = 0;
    double m_captionWidth = 0;
    int m_page = 0;
    QFont m_text, m_caption, m_heading;
};

} // namespace

namespace CataloguePdf {

// The largest size picture() returns, ThumbPx square.
QSize thumbnailPixels()
{
    return QSize(ThumbPx, ThumbPx);
}

// Returns the first entry that resolves inside the attachment folder and whose format QImageReader
// recognises, or an empty string. Both runs call it, so the box reservation matches.
QString firstPicturePath(const QString& dataPath, const QStringList& attachments)
{
    for (const QString& entry : attachments) {
        const QString path = StorePaths::attachmentPath(dataPath, entry);
        if (path.isEmpty())
            continue;
        // Only the header is read here: the layout run must stay cheap.
        QImageReader reader(path);
        if (reader.canRead())
            return path;
    }
    return {};
}

QImage picture(const QString& path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // Applies the picture's orientation, so a rotated photo stands upright.
    reader.setAutoTransform(true);
    // Decoded at thumbnail size: a JPEG is scaled while it is read.
    QSize size = reader.size();
    // An invalid size means the format cannot report its size; the picture is then decoded in full
    // and scaled after reading.
    if (size.isValid()) {
        if (size.width() > ThumbPx || size.height() > ThumbPx)
            size.scale(thumbnailPixels(), Qt::KeepAspectRatio);
        // The scaled size is kept at least 1×1. For example, 10000×10 scaled to fit 330 gives
        // 330×0, which becomes 330×1.
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcExchange) << "picture" << path << "not read:" << reader.errorString();
        return {};
    }
    // Catches readers that ignore setScaledSize, for example 3000×2000 still read in full becomes
    // 330×220.
    if (image.width() > ThumbPx || image.height() > ThumbPx)
        image = image.scaled(thumbnailPixels(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage firstPicture(const QString& dataPath, const QStringList& attachments)
{
    return picture(firstPicturePath(dataPath, attachments));
}

// Progress runs to five times the item count: the counting run reports one step per item and
// drawing adds four. With 10 items, drawing the third reports 10 + 12 = 22 of 50.
ExportOutcome write(Database& db, const ExportSelection& selection, const Info& info,
                    const QString& path, const ExportProgress& progress)
{
    const QString readFailed = QStringLiteral("读取藏品数据时出现错误：");
    CategoryNames names;
    qint64 count = 0;
    qint64 quantity = 0;
    std::unique_ptr<ItemStream> items;
    QString failure;
    // begin supplies the category names, the count and total quantity for the title page, and the
    // item stream.
    if (!selection.begin(db, &names, &count, &quantity, &items, &failure))
        return ExportOutcome::failure(failure);
    StoreError storeError;

    const QString writeFailed = QStringLiteral("写入文件时出现错误：");
    SafeFile file(path);
    FileError fileError;
    // The file is opened before any page is laid out, so a path that cannot be written is reported
    // before any work is done.
    if (!file.open(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());

    // The file's own failure (a full disk) when there is one.
    auto writeFailure = [&] {
        return ExportOutcome::failure(writeFailed + (file.error().isError()
                                                         ? file.error().description()
                                                         : QStringLiteral("无法生成PDF页面")));
    };
    // Progress: the layout run is the first fifth, drawing the rest.
    const qint64 steps = count * 5;
    ExportOutcome outcome;
    {
        // The glyph table is built once per process from a 10-point catalogue font and kept in a
        // static.
        static const ToUnicodeFilter::Table radicals = ToUnicodeFilter::tableFor(font(10));
        // The filter sits between QPdfWriter and the file, so everything the writer emits passes
        // through it.
        ToUnicodeFilter filter(&file, radicals);
        filter.open(QIODevice::WriteOnly);
        QPdfWriter writer(&filter);
        writer.setResolution(Dpi);
        // Zero page margins mean Catalogue's own millimetre margins are measured from the paper
        // edge.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("藏品目录"));
        writer.setCreator(QStringLiteral("岫澜收藏品管理系统"));

        // First the pages are counted, so that each foot can say of how many.
        int totalPages = 0;
        {
            // A null painter makes this Catalogue count pages without drawing.
            Catalogue layout(writer, nullptr, info);
            layout.titlePage(count, quantity);
            Item item;
            qint64 laid = 0;
            while (items->next(&item)) {
                // Only whether a picture path exists decides the reservation; no image is decoded
                // in this run.
                layout.item(item, names,
                            !firstPicturePath(info.dataPath, item.attachments()).isEmpty(),
                            QImage());
                ++laid;
                if (progress && !progress(laid, steps)) {
                    // A cancelled export leaves nothing at the path.
                    file.discard();
                    outcome.status = ExportOutcome::Status::Cancelled;
                    return outcome;
                }
            }
            // next() returns false both at the end of the stream and on an error, so the error is
            // checked after the loop.
            if (items->error().isError())
                return ExportOutcome::failure(readFailed + items->error().description());
            totalPages = layout.pages();
            // The stream was used up by counting and is opened again for drawing.
            items = selection.open(db, &storeError);
            if (!items)
                return ExportOutcome::failure(readFailed + storeError.description());
        }

        QPainter painter;
        if (!painter.begin(&writer))
            return writeFailure();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        Catalogue catalogue(writer, &painter, info, totalPages);
        catalogue.titlePage(count, quantity);
        Item item;
        while (items->next(&item)) {
            const QString picturePath = firstPicturePath(info.dataPath, item.attachments());
            // item returns false only when a new page could not be started.
            if (!catalogue.item(item, names, !picturePath.isEmpty(), picture(picturePath))) {
                painter.end();
                return writeFailure();
            }
            ++outcome.items;
            if (progress && !progress(count + outcome.items * 4, steps)) {
                painter.end();
                file.discard();
                outcome.status = ExportOutcome::Status::Cancelled;
                return outcome;
            }
        }
        // Ending the painter finishes the PDF before the writer and filter go out of scope at the
        // closing brace.
        painter.end();
    }
    // A read error during drawing is checked only after the loop, since next() also stops on it.
    if (items->error().isError())
        return ExportOutcome::failure(readFailed + items->error().description());
    // The file appears at its path only when this commit succeeds.
    if (!file.commit(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());
    return outcome;
}

} // namespace CataloguePdf
