#pragma once

#include "importing/CsvReader.h"

#include <memory>

class TableSource;

// Opens the right reader for a file: a workbook by its content, any other
// file as CSV.
namespace ImportSources {

struct Choice {
    CsvReader::Options csv; // for a text file
    int sheet = 0;          // for a workbook
};

bool isWorkbook(const QString& path);
std::unique_ptr<TableSource> make(const QString& path, const Choice& choice = {});

} // namespace ImportSources
