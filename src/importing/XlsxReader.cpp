/*
 * Reads one sheet of an .xlsx workbook row by row, straight from its zip archive through libzip.
 * open() first checks the path and opens the archive. It then lists the sheets from
 * xl/workbook.xml and its relationships file, loads the whole shared-text table, opens the chosen
 * sheet's entry, and reads the header row and the first data row, so an empty sheet fails at once.
 * next() then hands out that held row, followed by rows that readRow parses from a
 * QXmlStreamReader fed in 64 KiB chunks as tokens run out. Failures record a TableError, and
 * State::fail also closes the archive, after which next() returns false.
 */
#include "importing/XlsxReader.h"

#include "files/FileKind.h"
#include "files/SpreadsheetText.h"
#include "importing/ImportLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// The piece size for each zip_fread, in readEntry and in feed alike.
constexpr qsizetype ChunkSize = 64 * 1024;
// The widest sheet Excel makes (XFD); a reference past it is nonsense.
constexpr int MaxColumns = 16384;

struct SheetEntry {
    QString name;
    QString entry; // the entry in the archive
};

// Builds the TableError and logs it at debug level. systemError is the operating system's error
// number where one is known, else 0.
TableError failure(TableError::Kind kind, const QString& path, const QString& detail = {},
                   int systemError = 0)
{
    TableError e;
    e.kind = kind;
    e.path = path;
    e.detail = detail;
    e.systemError = systemError;
    qCDebug(lcImport) << "xlsx" << path << int(kind) << detail << systemError;
    return e;
}

// Refuses what is no regular file before anything opens it.
bool checkPath(const QString& path, TableError* error)
{
    // Checked in order: a failed inspection, then a missing file, then anything not regular (its
    // noun goes into the detail). Only a regular file returns true.
    FileError inspect;
    const FileKind what = FileKind::of(path, &inspect);
    if (inspect.isError())
        *error = failure(TableError::Kind::Unreadable, path, {}, inspect.errorNumber());
    else if (what.isMissing())
        *error = failure(TableError::Kind::Missing, path);
    else if (!what.isRegular())
        *error = failure(TableError::Kind::NotRegular, path, what.noun());
    else
        return true;
    return false;
}

// Maps libzip's open error code onto error kinds: no such file gives Missing, an open or read
// failure gives Unreadable with libzip's message and system error, and not-a-zip or any other code
// gives BadWorkbook.
zip_t* openArchive(const QString& path, TableError* error)
{
    int code = 0;
    zip_t* archive = ::zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (archive)
        return archive;
    // A zip_error_t is built from the bare code only to obtain the system error number and the
    // message, and is released right after.
    zip_error_t zerror;
    zip_error_init_with_code(&zerror, code);
    const int system = zip_error_code_system(&zerror);
    const QString what = QString::fromUtf8(zip_error_strerror(&zerror));
    zip_error_fini(&zerror);
    switch (code) {
    case ZIP_ER_NOENT:
        *error = failure(TableError::Kind::Missing, path);
        break;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        *error = failure(TableError::Kind::Unreadable, path, what, system);
        break;
    case ZIP_ER_NOZIP:
        *error = failure(TableError::Kind::BadWorkbook, path, QStringLiteral("不是 zip 压缩文件"));
        break;
    default:
        *error = failure(TableError::Kind::BadWorkbook, path,
                         QStringLiteral("压缩文件已损坏：%1").arg(what));
        break;
    }
    return nullptr;
}

// A small entry read whole; false with *found false when it is not there.
bool readEntry(zip_t* archive, const QString& name, QByteArray* out, bool* found,
               const QString& path, TableError* error)
{
    const QByteArray entry = name.toUtf8();
    // The exact name is tried first, then a case-insensitive match. Only when both miss is *found
    // false; the error is then left untouched, so callers can tell an absent entry (no error) from
    // one that failed to read (error set).
    zip_int64_t index = ::zip_name_locate(archive, entry.constData(), 0);
    if (index < 0)
        index = ::zip_name_locate(archive, entry.constData(), ZIP_FL_NOCASE);
    *found = index >= 0;
    if (index < 0)
        return false;
    zip_file_t* file = ::zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        *error = failure(TableError::Kind::BadWorkbook, path,
                         QStringLiteral("无法读出 %1：%2")
                             .arg(name, QString::fromUtf8(::zip_strerror(archive))));
        return false;
    }
    out->clear();
    // Reads ChunkSize pieces until zip_fread returns 0. A negative count is a read error, reported
    // with the file's own error text after the file is closed.
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = ::zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            *error = failure(
                TableError::Kind::BadWorkbook, path,
                QStringLiteral("无法读出 %1：%2")
                    .arg(name, QString::fromUtf8(zip_error_strerror(::zip_file_get_error(file)))));
            ::zip_fclose(file);
            return false;
        }
        if (n == 0)
            break;
        out->append(chunk.constData(), qsizetype(n));
    }
    ::zip_fclose(file);
    return true;
}

QString xmlProblem(const QString& entry, const QXmlStreamReader& xml)
{
    return QStringLiteral("%1 第 %2 行的 XML 有误：%3")
        .arg(entry)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// The sheets in the workbook's order, each with the entry that holds it.
QList<SheetEntry> listSheets(zip_t* archive, const QString& path, TableError* error)
{
    // Two passes: workbook.xml gives each sheet's name and relationship id in order, and the .rels
    // file maps ids to targets. A missing workbook.xml is BadWorkbook. A missing .rels file is
    // tolerated, and every sheet then falls back to its position-based name.
    QByteArray workbook;
    bool found = false;
    if (!readEntry(archive, QStringLiteral("xl/workbook.xml"), &workbook, &found, path, error)) {
        if (!found)
            *error = failure(TableError::Kind::BadWorkbook, path,
                             QStringLiteral("压缩文件中没有 xl/workbook.xml"));
        return {};
    }
    QList<QPair<QString, QString>> sheets; // name, relationship id
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet") {
            const QXmlStreamAttributes attributes = xml.attributes();
            QString id; // r:id, whatever the prefix is called
            for (const QXmlStreamAttribute& a : attributes) {
                // Any attribute whose local name is "id" and which has a namespace counts, so r:id
                // matches under any prefix while a plain id attribute is ignored; if several
                // match, the last one wins.
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            sheets.append({attributes.value(QLatin1String("name")).toString(), id});
        }
    }
    if (xml.hasError()) {
        *error = failure(TableError::Kind::BadWorkbook, path,
                         xmlProblem(QStringLiteral("xl/workbook.xml"), xml));
        return {};
    }
    if (sheets.isEmpty()) {
        *error = failure(TableError::Kind::BadWorkbook, path, QStringLiteral("工作簿中没有工作表"));
        return {};
    }

    QHash<QString, QString> targets;
    QByteArray rels;
    if (readEntry(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, &found, path,
                  error)) {
        QXmlStreamReader relXml(rels);
        while (!relXml.atEnd()) {
            if (relXml.readNext() == QXmlStreamReader::StartElement &&
                relXml.name() == u"Relationship") {
                const QXmlStreamAttributes a = relXml.attributes();
                targets.insert(a.value(QLatin1String("Id")).toString(),
                               a.value(QLatin1String("Target")).toString());
            }
        }
        if (relXml.hasError()) {
            *error = failure(TableError::Kind::BadWorkbook, path,
                             xmlProblem(QStringLiteral("xl/_rels/workbook.xml.rels"), relXml));
            return {};
        }
    } else if (error->isError()) {
        return {};
    }

    QList<SheetEntry> entries;
    for (qsizetype k = 0; k < sheets.size(); ++k) {
        QString target = targets.value(sheets[k].second);
        // Also taken when the id is not among the targets. For example, the third sheet becomes
        // "worksheets/sheet3.xml", which is read as "xl/worksheets/sheet3.xml".
        if (target.isEmpty()) // no relationships: the name Excel itself gives
            target = QStringLiteral("worksheets/sheet%1.xml").arg(k + 1);
        // Targets are relative to xl/, or absolute within the archive.
        const QString entry =
            target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        // cleanPath folds "../" steps, so a target "../xl/worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml".
        entries.append({sheets[k].first, QDir::cleanPath(entry)});
    }
    return entries;
}

// Column number (0: A) of a cell reference such as "B3"; -1 when it has none.
int columnOf(QStringView ref)
{
    // The leading letters are read as bijective base 26, in either case, stopping at the first
    // non-letter. For "B3", B gives 0*26+1+1 = 2, the loop stops at '3', and the result is 1. For
    // "AA1", the first A gives 1 and the second gives 27, so the result is 26. No letters, or a
    // value past MaxColumns, gives -1.
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        int letter = -1;
        if (c >= u'A' && c <= u'Z')
            letter = c - u'A';
        else if (c >= u'a' && c <= u'z')
            letter = c - u'a';
        else
            break;
        column = column * 26 + letter + 1;
        if (column > MaxColumns)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

} // namespace

// Owns the archive and the open sheet entry, the incremental XML reader, and the row bookkeeping;
// the destructor closes both handles.
struct XlsxReader::State {
    ~State() { close(); }
    // Can be called more than once: each handle is nulled after release. The sheet's file is
    // closed before the archive it came from is discarded.
    void close()
    {
        if (sheet)
            ::zip_fclose(sheet);
        sheet = nullptr;
        if (archive)
            ::zip_discard(archive);
        archive = nullptr;
    }
    // Records the error together with the current row number and closes everything, then returns
    // false so callers can write `return fail(...)`.
    bool fail(TableError::Kind kind, const QString& detail = {})
    {
        error = failure(kind, path, detail);
        error.row = row;
        close();
        return false;
    }
    bool loadSharedStrings();
    bool feed();
    bool readRow(QStringList* cells, qint64* number);

    // Where the reading of one row stands: the row's number and the cell
    // being read.
    struct RowCursor {
        // Which text the Characters tokens are appended to: the <v> value or an inline string's
        // <t> text.
        enum class Collect { None, Value, Inline };
        enum class End { No, Row, Sheet };
        Collect collect = Collect::None;
        QString value;
        QString inlineText;
        QString type;
        bool inRow = false;
        bool inInline = false;
        // Depth inside <rPh> elements. Text there is a phonetic reading and is skipped.
        int phonetic = 0;
        int column = 0;
        // The column given to a cell that has no usable r attribute: one past the previous cell.
        int nextColumn = 0;
        qint64 number = 0;
    };
    // The next token of the sheet, fed from the archive as it is needed.
    bool nextToken(QXmlStreamReader::TokenType* token);
    void startElement(RowCursor* cursor, QStringList* cells);
    void characters(RowCursor* cursor);
    // What the element's end ends: nothing yet, a row with cells, the sheet.
    RowCursor::End endElement(RowCursor* cursor, QStringList* cells);
    // The text a finished cell stands for.
    QString cellText(const RowCursor& cursor) const;

    QString path;
    zip_t* archive = nullptr;
    zip_file_t* sheet = nullptr;
    QString entry;
    QXmlStreamReader xml;
    // Reused by every feed() call as the read buffer.
    QByteArray chunk;
    QStringList shared;
    QString sheetName;
    QStringList header;
    TableError error;
    qint64 row = 0;
    qint64 lastRow = 0; // for a row without its number
    // The first data row, read ahead by open() and handed out by the first next().
    QStringList firstRow;
    qint64 firstRowNumber = 0;
    bool haveFirstRow = false;
    // The sheet entry has been read to its end, so feed() reads no more.
    bool ended = false;
    // Uncompressed bytes of the sheet read so far, against total (the entry's uncompressed size,
    // or 0 when unknown), for progress.
    qint64 read = 0;
    qint64 total = 0;
};

// Each <si> yields one text: its <t> runs joined, leaving out those inside <rPh>, then unescaped.
// They are appended in order, so a cell of type "s" with value k refers to shared[k].
bool XlsxReader::State::loadSharedStrings()
{
    QByteArray data;
    bool found = false;
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    if (!readEntry(archive, name, &data, &found, path, &error))
        return !found && !error.isError(); // a workbook without texts has none
    QXmlStreamReader strings(data);
    QString text;
    int phonetic = 0;
    bool inItem = false;
    bool inText = false;
    while (!strings.atEnd()) {
        switch (strings.readNext()) {
        case QXmlStreamReader::StartElement:
            if (strings.name() == u"si") {
                inItem = true;
                text.clear();
            } else if (strings.name() == u"rPh") {
                ++phonetic;
            } else if (strings.name() == u"t") {
                // Text is collected only inside an <si> and outside any phonetic run.
                inText = inItem && phonetic == 0;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                text += strings.text();
            break;
        case QXmlStreamReader::EndElement:
            if (strings.name() == u"si") {
                shared.append(SpreadsheetText::unescapedFromWorkbook(text));
                inItem = false;
            } else if (strings.name() == u"rPh") {
                --phonetic;
            } else if (strings.name() == u"t") {
                inText = false;
            }
            break;
        default:
            break;
        }
    }
    if (strings.hasError())
        return fail(TableError::Kind::BadWorkbook, xmlProblem(name, strings));
    return true;
}

bool XlsxReader::State::feed()
{
    // Returns false at the entry's end (setting ended), on a read error (through fail), or when
    // there is no sheet or it has already ended. Callers tell these apart by whether error is set.
    if (!sheet || ended)
        return false;
    chunk.resize(ChunkSize);
    const zip_int64_t n = ::zip_fread(sheet, chunk.data(), zip_uint64_t(chunk.size()));
    if (n < 0)
        return fail(
            TableError::Kind::BadWorkbook,
            QStringLiteral("无法读出 %1：%2")
                .arg(entry, QString::fromUtf8(zip_error_strerror(::zip_file_get_error(sheet)))));
    if (n == 0) {
        ended = true;
        return false;
    }
    read += n;
    // Only the n bytes actually read are added, so a short last chunk adds no stale data.
    xml.addData(QByteArray(chunk.constData(), qsizetype(n)));
    return true;
}

// A fresh cursor per call. Returns true only at the end of a row that has at least one non-empty
// cell; rows whose cells are all empty are passed over and reading continues. Returns false at the
// end of sheetData, at the end of the document, or on error.
bool XlsxReader::State::readRow(QStringList* cells, qint64* number)
{
    cells->clear();
    RowCursor cursor;
    for (;;) {
        QXmlStreamReader::TokenType token = QXmlStreamReader::NoToken;
        if (!nextToken(&token))
            return false;
        switch (token) {
        case QXmlStreamReader::StartElement:
            startElement(&cursor, cells);
            break;
        case QXmlStreamReader::Characters:
            characters(&cursor);
            break;
        case QXmlStreamReader::EndElement:
            switch (endElement(&cursor, cells)) {
            case RowCursor::End::No:
                break;
            case RowCursor::End::Row:
                *number = cursor.number;
                return true;
            case RowCursor::End::Sheet:
                return false;
            }
            break;
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

// A premature end means only that the reader has used up the data fed so far, so another chunk is
// fed and reading resumes. Any other error is malformed XML. If feed() stops without an error, the
// entry ended mid-document and is reported as incomplete.
bool XlsxReader::State::nextToken(QXmlStreamReader::TokenType* token)
{
    for (;;) {
        *token = xml.readNext();
        if (*token != QXmlStreamReader::Invalid)
            return true;
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(TableError::Kind::BadWorkbook, xmlProblem(entry, xml));
        if (!feed()) {
            if (error.isError())
                return false;
            return fail(
                TableError::Kind::BadWorkbook,
                QStringLiteral("%1 不完整，在第 %2 行中断").arg(entry).arg(xml.lineNumber()));
        }
    }
}

void XlsxReader::State::startElement(RowCursor* cursor, QStringList* cells)
{
    const QStringView name = xml.name();
    if (name == u"row") {
        cursor->inRow = true;
        cells->clear();
        const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong();
        // A missing or non-positive r gives one past the previous row: after row 7, an unnumbered
        // row is row 8.
        cursor->number = r > 0 ? r : lastRow + 1;
        cursor->nextColumn = 0;
    } else if (name == u"c" && cursor->inRow) {
        const QXmlStreamAttributes a = xml.attributes();
        const int given = columnOf(a.value(QLatin1String("r")));
        // A cell without a reference follows the previous one. A reference past the widest sheet
        // also counts as missing.
        cursor->column = given >= 0 ? given : cursor->nextColumn;
        cursor->type = a.value(QLatin1String("t")).toString();
        cursor->value.clear();
        cursor->inlineText.clear();
    } else if (name == u"v") {
        cursor->collect = RowCursor::Collect::Value;
    } else if (name == u"is") {
        cursor->inInline = true;
    } else if (name == u"rPh") {
        ++cursor->phonetic;
    } else if (name == u"t" && cursor->inInline && cursor->phonetic == 0) {
        cursor->collect = RowCursor::Collect::Inline;
    }
}

void XlsxReader::State::characters(RowCursor* cursor)
{
    if (cursor->collect == RowCursor::Collect::Value)
        cursor->value += xml.text();
    else if (cursor->collect == RowCursor::Collect::Inline)
        cursor->inlineText += xml.text();
}

XlsxReader::State::RowCursor::End XlsxReader::State::endElement(RowCursor* cursor,
                                                                QStringList* cells)
{
    const QStringView name = xml.name();
    // The end of either <v> or <t> stops collecting text.
    if (name == u"v" || name == u"t") {
        cursor->collect = RowCursor::Collect::None;
    } else if (name == u"rPh") {
        --cursor->phonetic;
    } else if (name == u"is") {
        cursor->inInline = false;
    } else if (name == u"c" && cursor->inRow) {
        const QString text = cellText(*cursor);
        // Empty texts are not stored, so the list grows only up to the last non-empty column, and
        // gaps are filled with empty strings by resize. For example, values in A and C give three
        // entries with B empty.
        if (!text.isEmpty()) {
            if (cells->size() <= cursor->column)
                cells->resize(cursor->column + 1);
            (*cells)[cursor->column] = text;
        }
        cursor->nextColumn = qMin(cursor->column + 1, MaxColumns - 1);
    } else if (name == u"row") {
        cursor->inRow = false;
        // Recorded even for a row left out as empty, so an unnumbered row after it still numbers
        // from it.
        lastRow = cursor->number;
        if (!cells->isEmpty())
            return RowCursor::End::Row;
    } else if (name == u"sheetData") {
        // The end of sheetData ends the sheet, even though the document has more.
        return RowCursor::End::Sheet;
    }
    return RowCursor::End::No;
}

QString XlsxReader::State::cellText(const RowCursor& cursor) const
{
    // A shared-text index that is not a number or lies outside the table gives an empty text (with
    // a warning), so the cell is dropped.
    if (cursor.type == u"s") {
        bool ok = false;
        const qsizetype k = cursor.value.toLongLong(&ok);
        if (ok && k >= 0 && k < shared.size())
            return shared.at(k);
        qCWarning(lcImport) << "no shared text" << cursor.value << "in" << path;
        return {};
    }
    if (cursor.type == u"inlineStr")
        return SpreadsheetText::unescapedFromWorkbook(cursor.inlineText);
    if (cursor.type == u"b")
        return cursor.value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Numbers in the digits the file keeps; formula texts; errors.
    return cursor.value;
}

XlsxReader::XlsxReader(const QString& path, int sheet)
    : m_path(path), m_sheet(sheet), m_state(std::make_unique<State>())
{
    m_state->path = path;
}

XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheetNames(const QString& path, TableError* error)
{
    TableError local;
    // A null error pointer is allowed; failures are then written to a local and dropped.
    TableError* out = error ? error : &local;
    *out = {};
    if (!checkPath(path, out))
        return {};
    zip_t* archive = openArchive(path, out);
    if (!archive)
        return {};
    const QList<SheetEntry> entries = listSheets(archive, path, out);
    ::zip_discard(archive);
    QStringList names;
    for (const SheetEntry& p : entries)
        names.append(p.name);
    return names;
}

bool XlsxReader::looksLikeWorkbook(const QString& path)
{
    if (!FileKind::of(path).isRegular())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The four-byte signature of a zip local file header.
    return file.read(4) == QByteArrayView("PK\x03\x04", 4);
}

bool XlsxReader::open(TableError* error)
{
    // A fresh State on every call, so opening again starts the sheet over.
    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.path = m_path;
    const bool ok = [&] {
        if (!checkPath(m_path, &s.error))
            return false;
        s.archive = openArchive(m_path, &s.error);
        if (!s.archive)
            return false;
        const QList<SheetEntry> entries = listSheets(s.archive, m_path, &s.error);
        // listSheets fails by returning an empty list with the error set, without closing
        // anything, so the archive is closed here.
        if (s.error.isError()) {
            s.close();
            return false;
        }
        if (m_sheet < 0 || m_sheet >= entries.size())
            return s.fail(TableError::Kind::NoSheet, QString::number(m_sheet + 1));
        s.sheetName = entries[m_sheet].name;
        s.entry = entries[m_sheet].entry;
        if (!s.loadSharedStrings())
            return false;

        const QByteArray entry = s.entry.toUtf8();
        const zip_int64_t index = ::zip_name_locate(s.archive, entry.constData(), ZIP_FL_NOCASE);
        zip_stat_t st;
        if (index < 0 || ::zip_stat_index(s.archive, zip_uint64_t(index), 0, &st) != 0)
            return s.fail(
                TableError::Kind::BadWorkbook,
                QStringLiteral("压缩文件中没有工作表“%1”的内容 %2").arg(s.sheetName, s.entry));
        // The entry's uncompressed size, or 0 when the archive does not say.
        s.total = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        s.sheet = ::zip_fopen_index(s.archive, zip_uint64_t(index), 0);
        if (!s.sheet)
            return s.fail(TableError::Kind::BadWorkbook,
                          QStringLiteral("无法读出 %1：%2")
                              .arg(s.entry, QString::fromUtf8(::zip_strerror(s.archive))));

        qint64 number = 0;
        // The first non-empty row is the header, with its cells trimmed; row now holds the
        // header's own row number.
        if (!s.readRow(&s.header, &number))
            return s.error.isError() ? false : s.fail(TableError::Kind::Empty, s.sheetName);
        for (QString& cell : s.header)
            cell = cell.trimmed();
        s.row = number;
        // The first data row is read now, so a sheet with only a header fails here with NoRows
        // rather than at the first next().
        if (!s.readRow(&s.firstRow, &s.firstRowNumber))
            return s.error.isError() ? false : s.fail(TableError::Kind::NoRows, s.sheetName);
        s.haveFirstRow = true;
        return true;
    }();
    if (error)
        *error = s.error;
    return ok;
}

const QStringList& XlsxReader::header() const
{
    return m_state->header;
}

bool XlsxReader::next(QStringList* cells)
{
    State& s = *m_state;
    if (s.error.isError() || !s.sheet)
        return false;
    if (s.haveFirstRow) {
        // The row held since open() is swapped out rather than copied, and haveFirstRow stops it
        // being given twice.
        std::swap(*cells, s.firstRow);
        s.haveFirstRow = false;
        s.row = s.firstRowNumber;
    } else {
        qint64 number = 0;
        if (!s.readRow(cells, &number))
            return false;
        s.row = number;
    }
    // A sheet row ends at its last cell with a value: the empty ones after
    // it are there all the same.
    while (cells->size() < s.header.size())
        cells->append(QString());
    return true;
}

const TableError& XlsxReader::error() const
{
    return m_state->error;
}

qint64 XlsxReader::rowNumber() const
{
    // The sheet's own number of the last row handed out (the header's right after open()), not a
    // count, so skipped rows leave gaps.
    return m_state->row;
}

qint64 XlsxReader::bytesRead() const
{
    return m_state->read;
}

qint64 XlsxReader::totalBytes() const
{
    return m_state->total;
}

QString XlsxReader::encodingName() const
{
    // The sheet name is only known after a successful sheet lookup in open().
    if (m_state->sheetName.isEmpty())
        return QStringLiteral("Excel 工作簿");
    return QStringLiteral("Excel 工作簿，工作表“%1”").arg(m_state->sheetName);
}
