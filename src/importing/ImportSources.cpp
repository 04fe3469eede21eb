/*
 * Picks the reader for a path: a workbook reader with the chosen sheet when the content looks like
 * a workbook, otherwise a CSV reader with the chosen options.
 */
#include "importing/ImportSources.h"

#include "importing/XlsxReader.h"

namespace ImportSources {

bool isWorkbook(const QString& path)
{
    return XlsxReader::looksLikeWorkbook(path);
}

std::unique_ptr<TableSource> make(const QString& path, const Choice& choice)
{
    if (isWorkbook(path))
        return std::make_unique<XlsxReader>(path, choice.sheet);
    return std::make_unique<CsvReader>(path, choice.csv);
}

} // namespace ImportSources
