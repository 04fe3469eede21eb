#pragma once

// The file kinds a chosen set of items can be written as.
enum class ExportFormat {
    Csv,
    Pdf,
    Xlsx,
};
