#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Small Excel workbooks written by tests, entry by entry, the way a spreadsheet
// program stores them.
namespace XlsxFixture {

using Entry = QPair<QString, QByteArray>;         // name in the archive, content
using Sheet = QPair<QString, QList<QStringList>>; // sheet name, rows

// A workbook with these sheets in order. Every cell is an inline text, except
// that a cell "#n:12" is the number 12 (stored as written after "#n:"); empty
// cells are left out.
bool writeWorkbook(const QString& path, const QList<Sheet>& sheets);

// The entries writeWorkbook writes, for a test that changes or adds some:
// [Content_Types].xml, xl/workbook.xml, xl/_rels/workbook.xml.rels and
// xl/worksheets/sheetN.xml.
QList<Entry> workbookEntries(const QList<Sheet>& sheets);
// The XML of a sheet holding these rows, as writeWorkbook writes it.
QByteArray sheetXml(const QList<QStringList>& rows);
// A sheet entry around the given <row> elements.
QByteArray sheetXmlAround(const QByteArray& rowsXml);
// A shared strings entry around the given <si> elements.
QByteArray sharedStringsXml(const QByteArray& itemsXml, int count);
// "A", "B", ... "Z", "AA" for column 0, 1, ...
QString columnName(int column);
// Replaces the entry of that name, or adds it.
void setEntry(QList<Entry>* entries, const QString& name, const QByteArray& content);

// Any zip archive of these entries.
bool writeArchive(const QString& path, const QList<Entry>& entries);

} // namespace XlsxFixture
