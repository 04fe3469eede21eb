/*
 * Shared setup and shortcuts for the editing tests. fill builds a small catalogue of categories
 * and two items through TestHarness. The other helpers click named window buttons, set the
 * category combos, run SQL on the cp table of the harness's default database through TestDatabase,
 * and read the attachment folder beside that database. The string constants are the exact texts
 * the tests expect in message boxes.
 */
#pragma once

#include "TestDatabase.h"
#include "TestHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

// A small collection for the editing tests: 钱币 > 古钱 > 唐代 and 邮票, an item
// filed under all three levels of 钱币 and one under 邮票 alone (shown at start).
struct Catalog {
    // Ids handed back by the harness; 0 stands for a level that was not set.
    qint64 coins = 0, ancient = 0, tang = 0, stamps = 0;
    qint64 coin = 0, stamp = 0;
};

namespace EditFixture {

// AddDone and ModifyDone end in CR LF so per-file lines can be appended to them; SaveFailed is
// matched only as a prefix.
const QString SaveQuestion = QStringLiteral("您确定要保存当前的藏品数据吗？");
const QString AddDone = QStringLiteral("添加新的藏品数据完成！\r\n");
const QString ModifyDone = QStringLiteral("修改藏品数据完成！\r\n");
const QString CancelQuestion = QStringLiteral("您确定要取消添加或修改的藏品数据吗？");
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString SaveFailed = QStringLiteral("保存藏品数据时出现错误！\r\n[错误描述:");

inline Catalog fill(TestHarness& h)
{
    Catalog c;
    c.coins = h.addCategory(QStringLiteral("钱币"));
    c.stamps = h.addCategory(QStringLiteral("邮票"));
    // Each deeper category is created under the whole chain of parents above it.
    c.ancient = h.addCategory(QStringLiteral("古钱"), c.coins);
    c.tang = h.addCategory(QStringLiteral("唐代"), c.coins, c.ancient);
    c.coin = h.addItem(QStringLiteral("开元通宝"), 30, c.coins, c.ancient, c.tang,
                       QStringLiteral("2026-03-01 08:00:00"));
    // The stamp is filed at level one only; 0 leaves the lower levels empty.
    c.stamp =
        h.addItem(QStringLiteral("猴票"), 1, c.stamps, 0, 0, QStringLiteral("2026-04-01 09:30:00"));
    return c;
}

// The administrator is logged in (the gate has its own tests).
inline void logIn(TestHarness& h)
{
    h.window()->login().setLoggedIn(true);
}

inline void click(TestHarness& h, const char* button)
{
    h.button(QString::fromLatin1(button))->click();
}

inline QString db(TestHarness& h)
{
    return h.defaultDataPath();
}

inline QVariant column(TestHarness& h, qint64 id, const QString& name)
{
    // The column name is pasted into the SQL text, so only fixed names from the tests go here; the
    // id is bound.
    return TestDatabase::scalar(db(h), QStringLiteral("SELECT %1 FROM cp WHERE id=?").arg(name),
                                {id});
}

inline qint64 itemCount(TestHarness& h)
{
    return TestDatabase::scalar(db(h), QStringLiteral("SELECT count(*) FROM cp")).toLongLong();
}

inline qint64 lastId(TestHarness& h)
{
    // An empty table gives NULL, which toLongLong turns into 0.
    return TestDatabase::scalar(db(h), QStringLiteral("SELECT max(id) FROM cp")).toLongLong();
}

// The next item added gets this id.
inline void setNextId(TestHarness& h, qint64 id)
{
    // sqlite_sequence keeps the last AUTOINCREMENT value, so storing id - 1 makes the next insert
    // use id; the update changes nothing unless cp already has a row there, which fill ensures.
    TestDatabase::exec(db(h), QStringLiteral("UPDATE sqlite_sequence SET seq=? WHERE name='cp'"),
                       {id - 1});
}

// Chooses category entries as the user does; -1 leaves a level alone.
inline void choose(TestHarness& h, int level1, int level2 = -1, int level3 = -1)
{
    // Each level is set through its combo, so the window reacts as it does to a user's choice.
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(level1);
    if (level2 >= 0)
        h.combo(QStringLiteral("Combo2"))->setCurrentIndex(level2);
    if (level3 >= 0)
        h.combo(QStringLiteral("Combo3"))->setCurrentIndex(level3);
}

inline QString attachmentFolder(TestHarness& h)
{
    // The folder sits next to the database file and shares its name plus a suffix.
    return db(h) + QStringLiteral(".pics");
}

// Files under the attachment folder, relative to it.
inline QStringList storedFiles(TestHarness& h)
{
    // Walks only one level of month folders; leaving Hidden out of the folder listing skips the
    // dot-named staging folder, while hidden files inside a month are included.
    QStringList out;
    const QDir root(attachmentFolder(h));
    for (const QString& month : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(root.filePath(month)).entryList(QDir::Files | QDir::Hidden))
            out.append(month + QLatin1Char('/') + name);
    }
    // Sorted so tests compare contents, not listing order.
    out.sort();
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folder first; the path must use '/' separators.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A failed open gives an empty array, just like an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList listEntries(TestHarness& h)
{
    QStringList out;
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

} // namespace EditFixture
