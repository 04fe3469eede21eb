#pragma once

#include "importing/TableSource.h"
#include "importing/TextEncoding.h"

#include <QFile>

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
    bool fill();
    bool readRow(QStringList* cells);
    bool fail(TableError::Kind kind, qint64 row, const QString& detail = {});

    QString m_path;
    Options m_options;
    QFile m_file;
    std::unique_ptr<Decoder> m_decoder;
    TextEncoding::Kind m_encoding = TextEncoding::Kind::Utf8;
    bool m_bom = false;
    QChar m_delimiter;
    QStringList m_header;
    TableError m_error;
    QString m_text;     // decoded and not yet parsed
    qsizetype m_at = 0; // parse position in m_text
    bool m_atEnd = false;
    qint64 m_line = 1; // line of m_at
    qint64 m_rowLine = 0;
};
