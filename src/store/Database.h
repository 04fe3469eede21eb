#pragma once

#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One open collection database. Never creates a file or a table: opening a
// missing file, a file that is not a database, a read-only or locked file or
// one without the three tables fails with the engine's description.
class Database {
public:
    static std::unique_ptr<Database> open(const QString& path, QString* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }
    // Runs "PRAGMA quick_check"; false with the findings when the file is damaged.
    bool quickCheck(QString* error);

private:
    Database(sqlite3* db, const QString& path);
    sqlite3* m_db = nullptr;
    QString m_path;
};

// A prepared statement with bound parameters.
class Statement {
public:
    Statement(const Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, const QVariant& value); // index from 1
    void bindAll(const QVariantList& values);
    // True while a row is available; check error() after false.
    bool next();
    bool exec(); // runs to completion
    bool reset();
    QString error() const { return m_error; }

    int columnCount() const;
    QString columnName(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    QVariant value(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_error;
};
