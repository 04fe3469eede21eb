/*
 * Builds a collection file in a temporary folder by writing rows straight into its tables with SQL
 * through TestDatabase, and puts pictures and other files beside it under pics(). create() must
 * run first, because every row method opens dataPath read-write and inserts into tables the schema
 * made. addPicture returns its entry in the backslash form that fj strings hold, so it can be
 * passed to addItem. fingerprint and parseCsv are independent checks: one shows that files stayed
 * unchanged, the other reads exported CSV text.
 */
#pragma once

#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>

// A small collection in a temporary folder, built straight into the file.
struct ExchangeFixture {
    QTemporaryDir dir;
    // dir is declared before dataPath, so its path exists when dataPath is initialised, and the
    // file goes away with the folder.
    QString dataPath = dir.path() + QStringLiteral("/coll.dat");

    bool create() { return TestDatabase::create(dataPath); }

    qint64 addCategory(const QString& name, qint64 fis1 = 0, qint64 fis2 = 0)
    {
        TestDatabase::exec(dataPath,
                           QStringLiteral("INSERT INTO fl (fname, fis1, fis2) VALUES (?, ?, ?)"),
                           {name, fis1, fis2});
        // The new row is taken to be the one with the highest id.
        const qint64 id =
            TestDatabase::scalar(dataPath, QStringLiteral("SELECT MAX(id) FROM fl")).toLongLong();
        // pid is set to the row's own id, so a category made here is its own parent; a first row
        // gets id 1 and pid 1.
        TestDatabase::exec(dataPath, QStringLiteral("UPDATE fl SET pid=id WHERE id=?"), {id});
        return id;
    }

    // Columns not given get neutral values.
    qint64 addItem(const QMap<QString, QVariant>& values)
    {
        // Keys in values replace these defaults or add columns, so {name: x, bh: A1} keeps the
        // other seven defaults and adds bh.
        QMap<QString, QVariant> v = {
            {QStringLiteral("name"), QStringLiteral("藏品")},
            {QStringLiteral("sl"), 1},
            {QStringLiteral("ad"), QStringLiteral("2026-01-02 03:04:05")},
            {QStringLiteral("ud"), QStringLiteral("2026-11-12 13:14:15")},
            {QStringLiteral("f1"), 0},
            {QStringLiteral("f2"), 0},
            {QStringLiteral("f3"), 0},
            {QStringLiteral("fj"), QStringLiteral("|")},
        };
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            v.insert(it.key(), it.value());
        // QMap keys come back sorted, and marks and binds follow that same order, so each
        // placeholder meets its value; with defaults only, the columns are
        // ad,f1,f2,f3,fj,name,sl,ud.
        QStringList columns = v.keys();
        QStringList marks;
        QVariantList binds;
        for (const QString& c : columns) {
            marks << QStringLiteral("?");
            binds << v.value(c);
        }
        // Column names are spliced into the SQL text, so every key must be a real cp column; del
        // is always written as 0.
        TestDatabase::exec(dataPath,
                           QStringLiteral("INSERT INTO cp (%1, del) VALUES (%2, 0)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                           binds);
        return TestDatabase::scalar(dataPath, QStringLiteral("SELECT MAX(id) FROM cp"))
            .toLongLong();
    }

    // count plain items in one statement, named prefix + number.
    void addMany(int count, const QString& prefix, const QString& fj = QStringLiteral("|"))
    {
        // The recursive CTE yields i = 1..count, so count 3 with prefix p inserts p1, p2 and p3
        // with sl 1, 2 and 3, all sharing one fj.
        TestDatabase::exec(
            dataPath,
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < ?) INSERT INTO cp (name, sl, ad, ud, fj, del) SELECT ? || i, i, "
                           "'2026-01-01 08:00:00', '2026-01-01 08:00:00', ?, 0 FROM n"),
            {count, prefix, fj});
    }

    QString pics() const { return dataPath + QStringLiteral(".pics"); }

    // A picture file in a month folder; returns its fj entry.
    QString addPicture(const QString& month, const QString& name, const QSize& size,
                       const QColor& colour, const char* format = "JPG")
    {
        QDir().mkpath(pics() + QLatin1Char('/') + month);
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        // With a 400x300 picture the pen is 10 wide, and the ellipse is inset by a fifth on each
        // side, to the rectangle 80..319 by 60..239.
        p.setPen(QPen(Qt::white, qMax(4, size.width() / 40)));
        p.drawEllipse(QRect(QPoint(0, 0), size)
                          .adjusted(size.width() / 5, size.height() / 5, -size.width() / 5,
                                    -size.height() / 5));
        // The painter must finish before the image is saved.
        p.end();
        image.save(pics() + QLatin1Char('/') + month + QLatin1Char('/') + name, format);
        // The path on disk uses '/', but the returned entry joins month and name with a backslash,
        // e.g. 202601\a.jpg.
        return month + QLatin1Char('\\') + name;
    }

    void addFile(const QString& relative, const QByteArray& content)
    {
        const QString path = pics() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
};

// Every file under a folder (and the file itself) with its hash, to see that
// nothing changed.
inline QMap<QString, QByteArray> fingerprint(const QStringList& roots)
{
    // A root that does not exist adds nothing, so a file that appears or disappears changes the
    // map.
    QMap<QString, QByteArray> out;
    for (const QString& root : roots) {
        const QFileInfo info(root);
        QStringList files;
        if (info.isDir()) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else if (info.exists()) {
            files << root;
        }
        for (const QString& file : files) {
            QFile f(file);
            if (QFileInfo(file).isDir()) {
                // Folders get a fixed marker that records only their presence.
                out.insert(file, QByteArrayLiteral("<dir>"));
                continue;
            }
            f.open(QIODevice::ReadOnly);
            // The SHA-256 of the content is followed by the modification time in ms, so rewriting
            // the same bytes still counts as a change.
            out.insert(file,
                       QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) +
                           QByteArray::number(QFileInfo(file).lastModified().toMSecsSinceEpoch()));
        }
    }
    return out;
}

// RFC 4180 reader, written apart from the program's writer: rows of fields.
inline QList<QStringList> parseCsv(const QString& text, QString* problem = nullptr)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    qsizetype i = 0;
    auto endField = [&] {
        row << field;
        field.clear();
        fieldStarted = false;
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Inside quotes a doubled quote is one literal quote, so "a""b" reads as a"b, and commas
        // and line breaks are kept.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                // A lone quote closes the quoted part; characters after it still go into the same
                // field.
                quoted = false;
                ++i;
                continue;
            }
            field += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote after content, as in ab"c, is reported but still opens a quoted part;
            // problem keeps only the last message.
            if (fieldStarted && problem)
                *problem = QStringLiteral("quote inside an unquoted field at %1").arg(i);
            quoted = true;
            fieldStarted = true;
            ++i;
        } else if (c == QLatin1Char(',')) {
            endField();
            ++i;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            endField();
            rows << row;
            row.clear();
            i += 2;
        } else {
            if ((c == QLatin1Char('\n') || c == QLatin1Char('\r')) && problem)
                *problem = QStringLiteral("bare line break outside quotes at %1").arg(i);
            field += c;
            fieldStarted = true;
            ++i;
        }
    }
    if (quoted && problem)
        *problem = QStringLiteral("unterminated quote");
    // A last row without CRLF is kept. After a final CRLF the row is empty and fieldStarted is
    // false, so no empty row is added, and empty text gives no rows.
    if (fieldStarted || !row.isEmpty())
        rows << (row << field);
    return rows;
}
