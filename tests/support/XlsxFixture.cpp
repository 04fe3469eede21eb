/*
 * Writes small .xlsx packages for tests. workbookEntries assembles the content types, the
 * workbook, its relationships and one worksheet part per sheet, each sheet built by sheetXml from
 * rows of strings, and writeWorkbook zips that list with writeArchive through libzip. A test that
 * needs a variant takes the entry list, replaces or adds parts with setEntry, possibly with XML
 * from sheetXmlAround or sharedStringsXml, and calls writeArchive itself. Sheet ids, relationship
 * ids and worksheet file names share one number counted from 1 in sheet order, which is what links
 * the workbook to its sheets.
 */
#include "XlsxFixture.h"

#include <QFile>

#include <zip.h>

namespace XlsxFixture {

namespace {

QByteArray escaped(const QString& text)
{
    // Escaping &, <, > and quotes lets cell text sit inside elements and sheet names inside
    // double-quoted attributes.
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

QString columnName(int column)
{
    QString name;
    // Bijective base 26 on column+1: each pass takes the letter (n-1)%26, then n becomes (n-1)/26.
    // Column 27: n=28 gives 'B', n=1 gives 'A', so "AB"; column 25 is "Z" and 26 is "AA".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QByteArray sheetXmlAround(const QByteArray& rowsXml)
{
    // rowsXml is inserted as given, without escaping.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheetData>" +
           rowsXml + "</sheetData></worksheet>";
}

QByteArray sheetXml(const QList<QStringList>& rows)
{
    QByteArray xml;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArray number = QByteArray::number(r + 1);
        xml += "<row r=\"" + number + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QString& cell = rows[r][c];
            // A skipped cell leaves no <c>, but later cells keep their own letters because the
            // reference uses c: {"x", "", "y"} in row 0 gives A1 and C1.
            if (cell.isEmpty())
                continue;
            // For example r=1, c=2 gives "C2".
            const QByteArray ref = columnName(int(c)).toLatin1() + number;
            // "#n:12" becomes <v>12</v> with no type attribute, a number cell; the rest is not
            // checked to be numeric. Other text is an inline string with xml:space="preserve",
            // which keeps leading and trailing spaces.
            if (cell.startsWith(QLatin1String("#n:")))
                xml += "<c r=\"" + ref + "\"><v>" + escaped(cell.mid(3)) + "</v></c>";
            else
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                       escaped(cell) + "</t></is></c>";
        }
        xml += "</row>";
    }
    return sheetXmlAround(xml);
}

QByteArray sharedStringsXml(const QByteArray& itemsXml, int count)
{
    const QByteArray n = QByteArray::number(count);
    // count and uniqueCount both take the caller's count, which should match the number of <si>
    // items.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
           n + "\" uniqueCount=\"" + n + "\">" + itemsXml + "</sst>";
}

QList<Entry> workbookEntries(const QList<Sheet>& sheets)
{
    // Defaults only: the reader goes by the relationships, not by content types.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "content-types\">"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"rels\" ContentType=\"application/"
                       "vnd.openxmlformats-package.relationships+xml\"/>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                          "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                          "officeDocument/2006/relationships\"><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    QList<Entry> entries;
    // Sheet k gets sheetId and rId k+1 and the part sheet{k+1}.xml: the second sheet is
    // sheetId="2", r:id="rId2", target worksheets/sheet2.xml, stored as xl/worksheets/sheet2.xml,
    // since targets are relative to xl/.
    for (qsizetype k = 0; k < sheets.size(); ++k) {
        const QByteArray n = QByteArray::number(k + 1);
        workbook += "<sheet name=\"" + escaped(sheets[k].first) + "\" sheetId=\"" + n +
                    "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        entries.append(
            {QStringLiteral("xl/worksheets/sheet%1.xml").arg(k + 1), sheetXml(sheets[k].second)});
    }
    types += "</Types>";
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    // Prepending in reverse leaves the order content types, workbook, relationships, then the
    // sheets.
    entries.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    entries.prepend({QStringLiteral("xl/workbook.xml"), workbook});
    entries.prepend({QStringLiteral("[Content_Types].xml"), types});
    return entries;
}

void setEntry(QList<Entry>* entries, const QString& name, const QByteArray& content)
{
    // The first entry with that name is replaced in place, keeping the list's order.
    for (Entry& p : *entries) {
        if (p.first == name) {
            p.second = content;
            return;
        }
    }
    // An unknown name goes to the end.
    entries->append({name, content});
}

bool writeWorkbook(const QString& path, const QList<Sheet>& sheets)
{
    return writeArchive(path, workbookEntries(sheets));
}

bool writeArchive(const QString& path, const QList<Entry>& entries)
{
    int code = 0;
    zip_t* archive =
        ::zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    // The buffers are read when the archive is closed; entries holds them till then.
    for (const Entry& p : entries) {
        zip_source_t* source =
            ::zip_source_buffer(archive, p.second.constData(), zip_uint64_t(p.second.size()), 0);
        if (!source) {
            ::zip_discard(archive);
            return false;
        }
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry; names are stored
        // flagged as UTF-8.
        if (::zip_file_add(archive, p.first.toUtf8().constData(), source,
                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            ::zip_source_free(source);
            ::zip_discard(archive);
            return false;
        }
    }
    // Closing is what writes the file, so a failure while writing shows up only here.
    return ::zip_close(archive) == 0;
}

} // namespace XlsxFixture
