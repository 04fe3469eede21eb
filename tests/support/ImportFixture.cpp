/*
 * Builds the import options a test starts from: the mapping guessed from the CSV header and the
 * file's folder for relative paths.
 */
#include "ImportFixture.h"

#include "importing/CsvReader.h"
#include "importing/ImportMapping.h"

#include <QFileInfo>

namespace ImportFixture {

ImportOptions optionsFor(const QString& csv)
{
    CsvReader reader(csv);
    TableError error;
    if (!reader.open(&error))
        return {};
    ImportOptions options;
    options.mapping = ImportMapping::guess(reader.header());
    options.baseFolder = QFileInfo(csv).absolutePath();
    return options;
}

} // namespace ImportFixture
