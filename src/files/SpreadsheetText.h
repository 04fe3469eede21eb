#pragma once

#include <QString>

// A text cell a spreadsheet would run as a formula (it starts with =, +, -,
// @, a tab or a CR) is written with an apostrophe before it, as spreadsheet
// users know it, so opening an export never runs a formula or opens a link.
// Texts that already start with apostrophes before such a character get one
// more, so reading the file back gives every text exactly as it was.
namespace SpreadsheetText {

QString defused(const QString& text);
// The text as it was before defused().
QString restored(const QString& text);

// A workbook's texts write a character XML cannot hold as _xHHHH_ (a CR as
// _x000D_), so a text that itself holds such a sequence has its underscore
// written as _x005F_. escapedForWorkbook() protects those sequences before a
// writer escapes the characters; unescapedFromWorkbook() reads both back.
QString escapedForWorkbook(const QString& text);
QString unescapedFromWorkbook(const QString& text);

} // namespace SpreadsheetText
