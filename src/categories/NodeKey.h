#pragma once

#include <QString>

// The text key of a category node: "fis1-fis2-id". Ids are 64-bit, as the
// database keeps them.
struct NodeKey {
    enum class Check { Ok, Malformed, NotNumeric };

    qint64 fis1 = 0;
    qint64 fis2 = 0;
    qint64 id = 0;
    int level = 0;

    static QString make(qint64 fis1, qint64 fis2, qint64 id);
    static Check parse(const QString& key, NodeKey* out);
    // The message of a failed check.
    static QString message(Check check);
};
