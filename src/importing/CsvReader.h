#pragma once

#include "importing/TableSource.h"
#include "importing/TextEncoding.h"

#include <memory>
#include <optional>

// A CSV (or tab separated) file, read in pieces: UTF-8 with or without BOM,
// UTF-16 with BOM, GB18030; comma, semicolon or tab between cells; cells in
// double quotes may hold separators, line breaks and doubled quotes.
class CsvReader : public TableSource {
public:
    struct Options {
        std::optional<TextEncoding::Kind> encoding; // unset: found from the file
        QChar delimiter;                            // null: found from the header
    };

    explicit CsvReader(const QString& path, const Options& options = {});
    ~CsvReader() override;

    bool open(TableError* error) override;
    const QStringList& header() const override { return m_header; }
    bool next(QStringList* cells) override;
    const TableError& error() const override { return m_error; }
    qint64 rowNumber() const override { return m_rowLine; }
    qint64 bytesRead() const override;
    qint64 totalBytes() const override;
    QString encodingName() const override;
    QString delimiterName() const override;

    // After open(): what is used, found or given.
    TextEncoding::Kind encoding() const { return m_encoding; }
    bool hasBom() const { return m_bom; }
    QChar delimiter() const { return m_delimiter; }

    // Chinese names of the separators offered, and the separators.
    static QStringList delimiterNames();
    static QList<QChar> delimiters();

private:
    struct Decoder;
    bool start();
    void close();
    bool fill();
    bool readRow(QStringList* cells);
    QChar findDelimiter() const;
    bool fail(TableError::Kind kind, qint64 row, const QString& detail = {}, int systemError = 0);

    QString m_path;
    Options m_options;
    int m_fd = -1;
    std::unique_ptr<Decoder> m_decoder;
    TextEncoding::Kind m_encoding = TextEncoding::Kind::Utf8;
    bool m_bom = false;
    QChar m_delimiter;
    QStringList m_header;
    TableError m_error;
    QByteArray m_head;          // the first bytes, read to find the encoding, not yet decoded
    QByteArray m_chunk;         // bytes of one read
    QString m_text;             // the decoded piece being parsed
    qsizetype m_at = 0;         // parse position in m_text
    qsizetype m_invalidAt = -1; // where in m_text the first undecodable bytes were
    bool m_sawInvalid = false;
    bool m_atEnd = false;
    bool m_skipLf = false; // a row ended at CR: an LF right after it belongs to it
    qint64 m_line = 1;     // line of m_at
    qint64 m_readLine = 0; // line where the row readRow gave began
    qint64 m_rowLine = 0;
    QStringList m_firstRow; // read by open() to tell a header without rows
    qint64 m_firstRowLine = 0;
    bool m_haveFirstRow = false;
    qint64 m_bytesRead = 0;
    qint64 m_totalBytes = 0;
};
