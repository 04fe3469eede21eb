#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>

class QIODevice;

// Rows of a CSV file as RFC 4180 has them: fields separated by commas, rows
// ended by CR LF, a field with a comma, a quote or a line break put in
// quotes with its quotes doubled. UTF-8, buffered.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice* out);
    ~CsvWriter() = default;
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // The byte-order mark that tells spreadsheet programs the file is UTF-8.
    void writeBom();
    void writeRow(const QStringList& fields);
    // Writes out what is buffered; false when the device refused it.
    bool flush();
    bool ok() const { return m_ok; }

    // One field as it stands in the file.
    static QString quoted(const QString& field);

private:
    void put(QStringView text);

    QIODevice* m_out;
    QByteArray m_buffer; // keeps its capacity between flushes
    QString m_line;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
    bool m_ok = true;
};
