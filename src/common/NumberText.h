#pragma once

#include <QString>

// What the keyword and go-to rules count as a number: optional blanks and sign,
// digits with an optional decimal point, an optional exponent.
namespace NumberText {

bool isNumber(const QString& text);
// The number rounded to a whole 32-bit number (ties to even); false with the
// reason ("类型不匹配" or "溢出") when it is none.
bool toWhole(const QString& text, qint32* out, QString* error);

} // namespace NumberText
