#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The encodings a table file is read in, and finding out which one a file
// uses from its first bytes.
namespace TextEncoding {

enum class Kind { Utf8, Utf16LE, Utf16BE, Gb18030 };

struct Detected {
    Kind kind = Kind::Utf8;
    bool bom = false; // the file starts with a byte order mark (skipped when read)
    int bomLength = 0;
};

// From the first bytes of a file (a BOM; else valid UTF-8; else GB18030).
Detected detect(const QByteArray& head);
// Chinese names for the window, in the order of Kind.
QString name(Kind kind);
QStringList names();
// The name Qt's decoder knows the encoding by.
const char* codecName(Kind kind);

} // namespace TextEncoding
