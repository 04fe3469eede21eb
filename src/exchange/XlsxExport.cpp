#include "exchange/XlsxExport.h"

#include "common/PreviewImage.h"
#include "exchange/CategoryPath.h"
#include "exchange/ExchangeLog.h"
#include "exchange/ExportColumns.h"
#include "files/FileSystem.h"
#include "files/SafeFile.h"
#include "files/SpreadsheetText.h"
#include "store/attachments/StorePaths.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Progress is told every so many rows; a row with a picture takes far longer.
constexpr qint64 ProgressStep = 2000;
constexpr qint64 PictureProgressStep = 20;
// Column widths in characters, a wide (CJK) character counting two.
constexpr int MaxWidth = 60;
constexpr int MinWidth = 4;
// Thumbnails: this high at most, and never wider than this.
constexpr int ThumbHeight = 64;
constexpr int ThumbMaxWidth = 128;
constexpr int ThumbMargin = 2;
// The header row's height in points when the rows are made tall for
// pictures (the library takes its usual 15 to mean "as the other rows").
constexpr double HeaderHeight = 16.5;
// One sheet holds this many rows, the header included.
constexpr qint64 MaxItems = LXW_ROW_MAX - 1;
// The characters one cell holds.
constexpr int MaxCellText = 32767;

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

QString libraryText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The width of the longest line, counted only as far as the cap.
int textWidth(const QString& text)
{
    int widest = 0;
    int line = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            line = 0;
            continue;
        }
        line += isWide(c) ? 2 : 1;
        widest = std::max(widest, line);
        if (widest >= MaxWidth)
            break;
    }
    return widest;
}

// The item's first attachment named as a picture, scaled to thumbnail size,
// as PNG; empty when it is missing or not readable. Only a regular file is
// read: opening a FIFO for reading would wait for a writer.
QByteArray thumbnail(const QString& dataPath, const QStringList& attachments, QSize* size)
{
    QString path;
    for (const QString& stored : attachments) {
        if (PreviewImage::isPictureName(stored)) {
            path = StorePaths::attachmentPath(dataPath, stored);
            break;
        }
    }
    if (path.isEmpty())
        return {};
    const int fd =
        ::open(FileSystem::encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        qCDebug(lcExchange) << "picture" << path << "not read:" << reader.errorString();
        return {};
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize natural = turned ? stored.transposed() : stored;
    // Decoded at thumbnail size: a JPEG is scaled while it is read.
    QSize shown = natural;
    if (shown.height() > ThumbHeight || shown.width() > ThumbMaxWidth)
        shown.scale(QSize(ThumbMaxWidth, ThumbHeight), Qt::KeepAspectRatio);
    shown = shown.expandedTo(QSize(1, 1));
    reader.setScaledSize(turned ? shown.transposed() : shown);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcExchange) << "picture" << path << "not read:" << reader.errorString();
        return {};
    }
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    *size = image.size();
    return png;
}

// One sheet being written: the cells, the widths seen so far and the
// thumbnails' column.
class Sheet {
public:
    Sheet(lxw_workbook* workbook, bool pictures) : m_pictures(pictures)
    {
        m_sheet = workbook_add_worksheet(workbook, "藏品清单");
        m_bold = workbook_add_format(workbook);
        if (m_bold)
            format_set_bold(m_bold);
        m_widths.fill(MinWidth, ExportColumns::fields().size());
    }

    bool valid() const { return m_sheet && m_bold; }
    lxw_error error() const { return m_error; }

    bool header()
    {
        const QStringList captions = ExportColumns::header();
        // The rows stay tall enough for a thumbnail through the default
        // height: in constant memory a row's own height is gone by the time
        // the pictures are placed at the end.
        if (m_pictures) {
            worksheet_set_default_row(m_sheet, pointsFor(ThumbHeight), LXW_FALSE);
            check(worksheet_set_row(m_sheet, 0, HeaderHeight, nullptr));
        }
        for (lxw_col_t col = 0; col < lxw_col_t(captions.size()); ++col)
            text(0, col, captions.at(col), m_bold);
        worksheet_freeze_panes(m_sheet, 1, 0);
        return ok();
    }

    bool row(lxw_row_t row, const Item& item, const CategoryNames& names, const QString& dataPath)
    {
        const QList<const Field*>& cols = ExportColumns::fields();
        for (lxw_col_t col = 0; col < lxw_col_t(cols.size()); ++col) {
            const Field& field = *cols.at(col);
            const QString value = ExportColumns::text(item, field, names);
            if (value.isEmpty())
                continue;
            bool whole = false;
            const qint64 number = value.toLongLong(&whole);
            if (field.kind == Field::Kind::Quantity && whole && qAbs(number) < (qint64(1) << 53)) {
                check(worksheet_write_number(m_sheet, row, col, double(number), nullptr));
                m_widths[col] = std::max(m_widths[col], int(value.size()) + 1);
            } else {
                text(row, col, value, nullptr);
            }
            if (!ok()) {
                m_failedField = &field;
                return false;
            }
        }
        if (m_pictures)
            picture(row, dataPath, item.attachments());
        return ok();
    }

    // The widths go in last: the workbook writes them at its close.
    bool finish()
    {
        for (lxw_col_t col = 0; col < lxw_col_t(m_widths.size()); ++col)
            check(worksheet_set_column(m_sheet, col, col, std::min(m_widths[col] + 2, MaxWidth),
                                       nullptr));
        if (m_thumbWidth > 0) {
            const lxw_col_t col = lxw_col_t(m_widths.size());
            check(worksheet_set_column_pixels(m_sheet, col, col, m_thumbWidth + 2 * ThumbMargin,
                                              nullptr));
        }
        return ok();
    }

    const Field* failedField() const { return m_failedField; }

private:
    static double pointsFor(int pixels) { return (pixels + 2 * ThumbMargin) * 0.75; }

    bool ok() const { return m_error == LXW_NO_ERROR; }

    void check(lxw_error error)
    {
        if (m_error == LXW_NO_ERROR)
            m_error = error;
    }

    // A text cell is never a formula: written as typed, no apostrophe.
    void text(lxw_row_t row, lxw_col_t col, const QString& value, lxw_format* format)
    {
        const QByteArray utf8 = SpreadsheetText::escapedForWorkbook(value).toUtf8();
        check(worksheet_write_string(m_sheet, row, col, utf8.constData(), format));
        m_widths[col] = std::max(m_widths[col], textWidth(value));
    }

    void picture(lxw_row_t row, const QString& dataPath, const QStringList& attachments)
    {
        QSize size;
        const QByteArray png = thumbnail(dataPath, attachments, &size);
        if (png.isEmpty())
            return;
        lxw_image_options options = {};
        options.x_offset = ThumbMargin;
        options.y_offset = ThumbMargin;
        options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
        const lxw_col_t col = lxw_col_t(m_widths.size());
        const lxw_error error = worksheet_insert_image_buffer_opt(
            m_sheet, row, col, reinterpret_cast<const unsigned char*>(png.constData()),
            size_t(png.size()), &options);
        // A picture the library refuses is left out like an unreadable one.
        if (error != LXW_NO_ERROR) {
            qCWarning(lcExchange) << "thumbnail not placed:" << libraryText(error);
            return;
        }
        m_thumbWidth = std::max(m_thumbWidth, size.width());
    }

    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    bool m_pictures = false;
    lxw_error m_error = LXW_NO_ERROR;
    QVector<int> m_widths;
    int m_thumbWidth = 0;
    const Field* m_failedField = nullptr;
};

} // namespace

namespace XlsxExport {

ExportOutcome write(Database& db, const ExportSelection& selection, const QString& path,
                    const ExportProgress& progress, const Options& options)
{
    const QString readFailed = QStringLiteral("读取藏品数据时出现错误：");
    CategoryNames names;
    qint64 total = 0;
    qint64 quantity = 0;
    std::unique_ptr<ItemStream> items;
    QString failure;
    if (!selection.begin(db, &names, &total, &quantity, &items, &failure))
        return ExportOutcome::failure(failure);
    if (total > MaxItems)
        return ExportOutcome::failure(
            QStringLiteral("要导出的藏品有 %1 件，一个Excel工作表最多只能容纳 %2 件。"
                           "请先检索出一部分藏品再分批导出，或改为导出CSV文件。")
                .arg(total)
                .arg(MaxItems));

    const QString writeFailed = QStringLiteral("写入文件时出现错误：");
    // The temporary is ours (named, locked, swept as the CSV's are); the
    // library writes the workbook into it by name when it closes.
    SafeFile file(path);
    FileError fileError;
    if (!file.open(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());
    const QByteArray temporary = FileSystem::encoded(file.temporaryPath());
    // The library's own scratch files (unlinked as soon as made) go beside
    // the target rather than into a /tmp that may live in memory.
    QByteArray scratch = FileSystem::encoded(QFileInfo(file.temporaryPath()).absolutePath());
    lxw_workbook_options workbookOptions = {};
    workbookOptions.constant_memory = LXW_TRUE;
    workbookOptions.tmpdir = scratch.data();
    workbookOptions.use_zip64 = LXW_TRUE;
    Workbook workbook(workbook_new_opt(temporary.constData(), &workbookOptions));
    if (!workbook)
        return ExportOutcome::failure(writeFailed + QStringLiteral("无法建立工作簿。"));
    Sheet sheet(workbook.get(), options.withPictures);
    if (!sheet.valid() || !sheet.header())
        return ExportOutcome::failure(writeFailed + libraryText(sheet.error()));

    const qint64 step = options.withPictures ? PictureProgressStep : ProgressStep;
    ExportOutcome outcome;
    Item item;
    while (items->next(&item)) {
        if (!sheet.row(lxw_row_t(outcome.items + 1), item, names, db.path())) {
            if (sheet.error() == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED && sheet.failedField())
                return ExportOutcome::failure(
                    QStringLiteral("藏品（编号 %1）的“%2”超过 %3 个字符，"
                                   "Excel工作簿的单元格容纳不下。请改为导出CSV文件。")
                        .arg(item.id)
                        .arg(FieldTable::caption(*sheet.failedField()))
                        .arg(MaxCellText));
            return ExportOutcome::failure(writeFailed + libraryText(sheet.error()));
        }
        ++outcome.items;
        if (progress && outcome.items % step == 0 && !progress(outcome.items, total)) {
            outcome.status = ExportOutcome::Status::Cancelled;
            return outcome;
        }
    }
    if (items->error().isError())
        return ExportOutcome::failure(readFailed + items->error().description());
    if (!sheet.finish())
        return ExportOutcome::failure(writeFailed + libraryText(sheet.error()));
    if (progress && !progress(outcome.items, total)) {
        outcome.status = ExportOutcome::Status::Cancelled;
        return outcome;
    }
    // The library frees the workbook whatever the close gives.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) {
        qCWarning(lcExchange) << "workbook not written:" << libraryText(closed);
        return ExportOutcome::failure(
            writeFailed + QStringLiteral("无法写出工作簿（%1）").arg(libraryText(closed)));
    }
    if (!file.commit(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());
    return outcome;
}

} // namespace XlsxExport
