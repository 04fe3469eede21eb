#pragma once

#include "importing/TableSource.h"

#include <QStringList>

#include <memory>

// The rows of one sheet of an Excel workbook (.xlsx). The sheet is read in
// pieces straight from the archive; only the workbook's shared texts are held.
// Cells are taken as they are stored: texts as texts, numbers in the digits
// the file keeps, never reformatted; a cell left out is empty.
class XlsxReader : public TableSource {
public:
    // sheet: the number of the sheet in the workbook's order (0: the first).
    explicit XlsxReader(const QString& path, int sheet = 0);
    ~XlsxReader() override;

    // The names of the workbook's sheets in order; empty with *error set when
    // the file is no workbook.
    static QStringList sheetNames(const QString& path, TableError* error);
    // The file starts like a zip archive (an .xlsx, whatever its name).
    static bool looksLikeWorkbook(const QString& path);

    bool open(TableError* error) override;
    const QStringList& header() const override;
    bool next(QStringList* cells) override;
    const TableError& error() const override;
    qint64 rowNumber() const override;
    qint64 bytesRead() const override;
    qint64 totalBytes() const override;
    QString encodingName() const override;

private:
    struct State;
    QString m_path;
    int m_sheet = 0;
    std::unique_ptr<State> m_state;
};
