#pragma once

#include <QString>

// The text key of a category node: "fis1-fis2-id".
struct NodeKey {
    enum class Check { Ok, Malformed, NotNumeric };

    qint32 fis1 = 0;
    qint32 fis2 = 0;
    qint32 id = 0;
    int level = 0;

    static QString make(qint32 fis1, qint32 fis2, qint32 id);
    static Check parse(const QString& key, NodeKey* out);
    // The message of a failed check.
    static QString message(Check check);
};
