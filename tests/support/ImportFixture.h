#pragma once

#include "importing/ImportOptions.h"

#include <QString>

namespace ImportFixture {

// The options an import of the CSV file at csv starts from: the guessed
// mapping, the file's folder for relative attachment paths; empty when the
// file cannot be read.
ImportOptions optionsFor(const QString& csv);

} // namespace ImportFixture
