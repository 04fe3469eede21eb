/*
 * Reads a delimited text table one row at a time, in memory bounded by one decoded piece. open
 * resets all state and runs start. start checks the file kind, reads a 64 KiB head to settle the
 * encoding and BOM and to reject binary data, picks the delimiter, reads the header, and holds the
 * first data row. next hands out that held row first, then parses more rows with readRow, a state
 * machine over m_text that fill refills one decoded chunk at a time. Every failure is recorded
 * through fail into m_error; after that, next only returns false.
 */
#include "importing/CsvReader.h"

#include "files/FileKind.h"
#include "importing/ImportLog.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// The head is both the sample for the encoding, binary and delimiter checks and the first piece
// that fill decodes.
constexpr qsizetype HeadSize = 64 * 1024;
constexpr qsizetype ChunkSize = 256 * 1024;
// No field holds this much; an unclosed quote would otherwise gather the
// rest of the file in memory before it is found out.
constexpr qsizetype MaxCell = qsizetype(1) << 24;

// Once a cell holds MaxCell (16,777,216) characters, further text is dropped.
void keep(QString& cell, const QChar* text, qsizetype from, qsizetype to)
{
    if (cell.size() < MaxCell)
        cell.append(text + from, to - from);
}

// Reads up to size bytes, fewer only at the end of the file; -1 with errno.
qsizetype readFully(int fd, char* out, qsizetype size)
{
    // read may return fewer bytes than asked, so this loops; EINTR retries, 0 means end of file,
    // and any other error returns -1 with errno left set.
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size_t(size - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

struct CsvReader::Decoder {
    // One decoder serves the whole read, so a character split between two chunks is completed by
    // the next chunk.
    explicit Decoder(TextEncoding::Kind kind) : decoder(TextEncoding::codecName(kind)) {}
    QStringDecoder decoder;
};

CsvReader::CsvReader(const QString& path, const Options& options) : m_path(path), m_options(options)
{
}

CsvReader::~CsvReader()
{
    close();
}

void CsvReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Every field is reset so the same reader can be opened again. On failure the descriptor is
// closed, which makes next return false; the error is copied out either way.
bool CsvReader::open(TableError* error)
{
    close();
    m_decoder.reset();
    m_encoding = TextEncoding::Kind::Utf8;
    m_bom = false;
    m_delimiter = QChar();
    m_header.clear();
    m_error = {};
    m_head.clear();
    m_text.clear();
    m_at = 0;
    m_invalidAt = -1;
    m_sawInvalid = false;
    m_atEnd = false;
    m_skipLf = false;
    m_line = 1;
    m_readLine = 0;
    m_rowLine = 0;
    m_firstRow.clear();
    m_firstRowLine = 0;
    m_haveFirstRow = false;
    m_bytesRead = 0;
    m_totalBytes = 0;

    const bool ok = start();
    if (!ok)
        close();
    if (error)
        *error = m_error;
    return ok;
}

bool CsvReader::start()
{
    // Looked at before opening: opening a FIFO for reading waits for a writer.
    FileError inspect;
    const FileKind what = FileKind::of(m_path, &inspect);
    if (inspect.isError())
        return fail(TableError::Kind::Unreadable, 0, {}, inspect.errorNumber());
    if (what.isMissing())
        return fail(TableError::Kind::Missing, 0);
    if (!what.isRegular())
        return fail(TableError::Kind::NotRegular, 0, what.noun());

    // O_NONBLOCK in case the path was swapped for a FIFO since.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        if (errno == ENOENT)
            return fail(TableError::Kind::Missing, 0);
        return fail(TableError::Kind::Unreadable, 0, {}, errno);
    }
    struct stat st;
    // fstat on the open descriptor checks the file actually opened, not the path inspected before.
    if (::fstat(m_fd, &st) != 0)
        return fail(TableError::Kind::Unreadable, 0, {}, errno);
    if (!S_ISREG(st.st_mode))
        return fail(TableError::Kind::NotRegular, 0, FileKind::fromMode(st.st_mode).noun());
    // totalBytes and bytesRead count raw bytes, BOM included.
    m_totalBytes = st.st_size;

    m_head.resize(HeadSize);
    const qsizetype got = readFully(m_fd, m_head.data(), HeadSize);
    if (got < 0)
        return fail(TableError::Kind::Unreadable, 0, {}, errno);
    m_head.truncate(got);
    m_bytesRead = got;
    if (m_head.isEmpty())
        return fail(TableError::Kind::Empty, 0);

    const TextEncoding::Detected found = TextEncoding::detect(m_head);
    m_encoding = m_options.encoding.value_or(found.kind);
    // A BOM is removed only when it matches the encoding in use; under a different forced encoding
    // its bytes stay in the text.
    m_bom = found.bom && found.kind == m_encoding;
    if (m_bom)
        m_head.remove(0, found.bomLength);

    m_decoder = std::make_unique<Decoder>(m_encoding);
    if (!m_decoder->decoder.isValid()) {
        qCWarning(lcImport) << "no decoder for" << TextEncoding::codecName(m_encoding);
        return fail(TableError::Kind::InvalidBytes, 0, TextEncoding::name(m_encoding));
    }

    // No text file holds NUL; and when the encoding was guessed, a head that
    // mostly does not decode is no text either.
    QStringDecoder probe(TextEncoding::codecName(m_encoding));
    // A separate decoder leaves m_decoder's state untouched. Example: 1000 characters with 251
    // replacement characters give 1004 > 1000, so the file is refused; a forced encoding skips
    // this ratio check but not the NUL check.
    const QString sample = probe.decode(m_head);
    if (sample.contains(QChar(0)))
        return fail(TableError::Kind::Binary, 0);
    if (!m_options.encoding && probe.hasError() &&
        sample.count(QChar(QChar::ReplacementCharacter)) * 4 > sample.size())
        return fail(TableError::Kind::Binary, 0);

    if (!fill() && m_error.isError())
        return false;
    m_delimiter = m_options.delimiter.isNull() ? findDelimiter() : m_options.delimiter;

    // Blank lines before the header are passed over.
    for (;;) {
        // A header whose cells are all empty after trimming, such as a line of only commas, is
        // blank; the trimmed cells are kept as the header names.
        if (!readRow(&m_header))
            return m_error.isError() ? false : fail(TableError::Kind::Empty, 0);
        bool blank = true;
        for (QString& cell : m_header) {
            cell = cell.trimmed();
            blank = blank && cell.isEmpty();
        }
        if (!blank)
            break;
    }
    m_rowLine = m_readLine;

    // The first data row is read now, so a file with only a header fails at open with NoRows.
    if (!readRow(&m_firstRow))
        return m_error.isError() ? false : fail(TableError::Kind::NoRows, 0);
    m_firstRowLine = m_readLine;
    m_haveFirstRow = true;
    return true;
}

// Always returns false, so callers can return it directly; row is a line number, or 0 when the
// error has none.
bool CsvReader::fail(TableError::Kind kind, qint64 row, const QString& detail, int systemError)
{
    m_error.kind = kind;
    m_error.path = m_path;
    m_error.row = row;
    m_error.detail = detail;
    m_error.systemError = systemError;
    qCDebug(lcImport) << "csv" << m_path << int(kind) << row << detail << systemError;
    return false;
}

// Decodes the head first, then one 256 KiB chunk at a time, replacing m_text each time. At end of
// file it feeds one line break in the encoding's byte order: a cut-off character is flushed as
// undecodable, and a last line without a break still ends. It loops while a piece decodes to
// nothing; once at the end it returns false.
bool CsvReader::fill()
{
    // Everything in m_text has been taken: the piece is replaced, so that the
    // memory used stays that of one piece whatever the size of the file.
    for (;;) {
        if (m_atEnd || m_fd < 0)
            return false;
        QByteArrayView bytes;
        if (!m_head.isEmpty()) {
            m_chunk.swap(m_head);
            m_head.clear();
            bytes = m_chunk;
        } else {
            m_chunk.resize(ChunkSize);
            const qsizetype got = readFully(m_fd, m_chunk.data(), ChunkSize);
            if (got < 0)
                return fail(TableError::Kind::Unreadable, m_line, {}, errno);
            m_bytesRead += got;
            if (got == 0) {
                // A line break after the end flushes a character the file
                // cuts off, which then shows as undecodable.
                m_atEnd = true;
                switch (m_encoding) {
                case TextEncoding::Kind::Utf16LE:
                    bytes = QByteArrayView("\n\0", 2);
                    break;
                case TextEncoding::Kind::Utf16BE:
                    bytes = QByteArrayView("\0\n", 2);
                    break;
                default:
                    bytes = QByteArrayView("\n", 1);
                    break;
                }
            } else {
                bytes = QByteArrayView(m_chunk.constData(), got);
            }
        }
        QStringDecoder& decoder = m_decoder->decoder;
        // requiredSpace is an upper bound, so the buffer is then cut to what was decoded.
        m_text.resize(decoder.requiredSpace(bytes.size()));
        QChar* end = decoder.appendToBuffer(m_text.data(), bytes);
        m_text.truncate(end - m_text.constData());
        m_at = 0;
        m_invalidAt = -1;
        // Only the first undecodable spot in the file is marked, and readRow stops there. If this
        // piece holds no replacement character, the mark is the piece's start.
        if (!m_sawInvalid && decoder.hasError()) {
            m_sawInvalid = true;
            m_invalidAt = qMax<qsizetype>(0, m_text.indexOf(QChar(QChar::ReplacementCharacter)));
        }
        if (!m_text.isEmpty())
            return true;
    }
}

// Counts each candidate outside quotes on the first non-empty line. The highest count wins; ties
// and a line with no candidate go to the earlier one, so comma. Example: a;b;c,d counts one comma
// and two semicolons, so the semicolon wins.
QChar CsvReader::findDelimiter() const
{
    const QList<QChar> candidates = delimiters();
    QList<int> counts(candidates.size(), 0);
    bool quoted = false;
    bool started = false;
    for (qsizetype i = m_at; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            if (started)
                break;
            continue;
        } else if (!quoted) {
            const qsizetype k = candidates.indexOf(c);
            if (k >= 0)
                ++counts[k];
        }
        started = true;
    }
    qsizetype best = 0;
    for (qsizetype k = 1; k < counts.size(); ++k) {
        if (counts[k] > counts[best])
            best = k;
    }
    return candidates[best];
}

bool CsvReader::readRow(QStringList* cells)
{
    // CellStart is before a cell, Plain is inside an unquoted cell, Quoted is inside quotes,
    // QuoteSeen is just after a quote there, and AfterQuote is text following a closing quote.
    enum class State { CellStart, Plain, Quoted, QuoteSeen, AfterQuote };
    cells->clear();
    State state = State::CellStart;
    QString cell; // what a cell has so far from earlier pieces or unescaped quotes
    bool rowStarted = false;
    qint64 quoteLine = 0;
    bool crBefore = false; // the piece before ended with CR
    const char16_t delimiter = m_delimiter.unicode();
    // Characters above this one are never special outside quotes.
    const char16_t highest = qMax<char16_t>(delimiter, u'\r');
    qsizetype i = m_at;
    qsizetype start = i;

    // If nothing is gathered yet, the slice is returned directly; otherwise it is appended to the
    // earlier text and the whole cell is moved out.
    auto take = [&](const QChar* text, qsizetype from, qsizetype to) {
        if (cell.isEmpty())
            return QString(text + from, to - from);
        keep(cell, text, from, to);
        return std::exchange(cell, QString());
    };
    // A CR sets m_skipLf so the LF of a CRLF is not read as a blank line; as a member, the flag
    // holds across pieces and calls.
    auto endLine = [&](char16_t c) {
        ++m_line;
        m_skipLf = c == u'\r';
    };

    for (;;) {
        const QChar* d = m_text.constData();
        const qsizetype n = m_invalidAt >= 0 ? m_invalidAt : m_text.size();
        while (i < n) {
            switch (state) {
            case State::CellStart: {
                const char16_t c = d[i].unicode();
                if (m_skipLf) {
                    m_skipLf = false;
                    if (c == u'\n') {
                        ++i;
                        continue;
                    }
                }
                // Line breaks before a row's first character are blank lines, counted and skipped;
                // m_readLine is the line where the row begins.
                if (!rowStarted) {
                    if (c == u'\n' || c == u'\r') {
                        endLine(c);
                        ++i;
                        continue;
                    }
                    rowStarted = true;
                    m_readLine = m_line;
                }
                if (c == u'"') {
                    state = State::Quoted;
                    quoteLine = m_line;
                    start = ++i;
                } else if (c == delimiter) {
                    cells->append(QString());
                    ++i;
                } else if (c == u'\n' || c == u'\r') {
                    cells->append(QString());
                    endLine(c);
                    m_at = ++i;
                    return true;
                } else {
                    state = State::Plain;
                    start = i;
                }
                break;
            }
            case State::Plain:
            case State::AfterQuote: {
                qsizetype j = i;
                char16_t c = 0;
                for (; j < n; ++j) {
                    c = d[j].unicode();
                    if (c <= highest && (c == delimiter || c == u'\n' || c == u'\r'))
                        break;
                }
                i = j;
                // The piece ran out inside the cell; its text is kept after the loop, and the scan
                // goes on in the next piece.
                if (j == n)
                    break;
                cells->append(take(d, start, j));
                state = State::CellStart;
                ++i;
                if (c != delimiter) {
                    endLine(c);
                    m_at = i;
                    return true;
                }
                break;
            }
            case State::Quoted: {
                qsizetype j = i;
                for (; j < n; ++j) {
                    const char16_t c = d[j].unicode();
                    // Characters above the quote are skipped at once. m_line still advances for
                    // each CR, and for each LF not right after a CR, including a CR that ended the
                    // previous piece.
                    if (c > u'"')
                        continue;
                    if (c == u'"')
                        break;
                    if (c == u'\r')
                        ++m_line;
                    else if (c == u'\n' && !(j > 0 ? d[j - 1] == u'\r' : crBefore))
                        ++m_line;
                }
                i = j;
                if (j == n)
                    break;
                keep(cell, d, start, j);
                state = State::QuoteSeen;
                start = ++i;
                break;
            }
            case State::QuoteSeen: {
                const char16_t c = d[i].unicode();
                if (c == u'"') {
                    // A doubled quote is one quote of the text.
                    cell.append(QChar(u'"'));
                    state = State::Quoted;
                    start = ++i;
                } else if (c == delimiter || c == u'\n' || c == u'\r') {
                    cells->append(std::exchange(cell, QString()));
                    state = State::CellStart;
                    ++i;
                    if (c != delimiter) {
                        endLine(c);
                        m_at = i;
                        return true;
                    }
                } else {
                    // Text after the closing quote is kept, as spreadsheets do.
                    state = State::AfterQuote;
                    // Example: "ab"c, has ab in cell and starts here at c, so take yields abc.
                    start = i;
                }
                break;
            }
            }
        }

        // A row stops at the first undecodable character; m_at stays there, and the error carries
        // the current line.
        if (m_invalidAt >= 0) {
            m_at = i;
            return fail(TableError::Kind::InvalidBytes, m_line, TextEncoding::name(m_encoding));
        }
        if (state == State::Plain || state == State::AfterQuote || state == State::Quoted)
            keep(cell, d, start, n);
        // A trailing CR is remembered so that an LF opening the next piece is not counted again
        // inside quotes.
        crBefore = n > 0 && d[n - 1] == u'\r';
        // No more text. Quoted reports Unterminated at the line where the quote opened; CellStart
        // without a started row is the end of the table, false with no error; any other state ends
        // the row with its last cell.
        if (!fill()) {
            m_at = m_text.size();
            if (m_error.isError())
                return false;
            switch (state) {
            case State::Quoted:
                return fail(TableError::Kind::Unterminated, quoteLine);
            case State::CellStart:
                if (!rowStarted)
                    return false;
                cells->append(QString());
                return true;
            default:
                cells->append(std::exchange(cell, QString()));
                return true;
            }
        }
        i = 0;
        start = 0;
    }
}

// Returns false after an error, after close, or at the end. The held first row is swapped out
// rather than copied, and m_rowLine follows the row returned.
bool CsvReader::next(QStringList* cells)
{
    if (m_error.isError() || m_fd < 0)
        return false;
    if (m_haveFirstRow) {
        std::swap(*cells, m_firstRow);
        m_haveFirstRow = false;
        m_rowLine = m_firstRowLine;
        return true;
    }
    if (!readRow(cells))
        return false;
    m_rowLine = m_readLine;
    return true;
}

qint64 CsvReader::bytesRead() const
{
    return m_bytesRead;
}

qint64 CsvReader::totalBytes() const
{
    return m_totalBytes;
}

QString CsvReader::encodingName() const
{
    QString name = TextEncoding::name(m_encoding);
    if (m_bom && m_encoding == TextEncoding::Kind::Utf8)
        name += QStringLiteral("（带 BOM）");
    return name;
}

QString CsvReader::delimiterName() const
{
    // Names share the order of delimiters, so one index serves both; a null delimiter gives an
    // empty name, and any other is shown in quotes.
    const qsizetype k = delimiters().indexOf(m_delimiter);
    if (k >= 0)
        return delimiterNames().at(k);
    if (m_delimiter.isNull())
        return {};
    return QStringLiteral("“%1”").arg(m_delimiter);
}

QStringList CsvReader::delimiterNames()
{
    return {QStringLiteral("逗号"), QStringLiteral("分号"), QStringLiteral("制表符")};
}

// The order matters: findDelimiter breaks ties toward the front, and delimiterNames follows the
// same order.
QList<QChar> CsvReader::delimiters()
{
    return {QChar(u','), QChar(u';'), QChar(u'\t')};
}
