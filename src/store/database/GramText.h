#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The search index's text of one field, made in C++ exactly as the schema's
// view cp_grams makes it in SQL, for filling the index in bulk: one token per
// character position, the field's mark and the upper-case hex of the UTF-8
// bytes of the character there and the next one (the last alone), separated
// by spaces. Characters are counted the way the engine's length() and
// substr() count them: a byte of 0xC0 or above takes the continuation bytes
// after it, any other byte stands alone, and the text ends at a NUL.
namespace GramText {

// Appends the tokens of one text, already folded by lower(); returns how
// many characters it has.
qint64 append(QByteArray* out, char mark, QByteArrayView folded);

} // namespace GramText
