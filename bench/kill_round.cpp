// One round of the kill -9 loop (bench/kill_loop.sh), or the check after it.
//
//   kill_round run DB.dat WORKDIR [--writer] [--idle MS]
//     The real main window offscreen on the collection, with its settings in
//     WORKDIR: start-up, MS of idle time (default 300), then the window is
//     closed as the close button does after Yes, which writes the settings
//     and refreshes DB.dat.bak. Prints "started", "closing" and "closed" as it
//     goes, so that the loop can kill it at a moment of its choosing. With
//     --writer another connection commits into DB.dat all the while, as a
//     second program writing the collection would.
//   kill_round check DB.dat
//     Opens DB.dat and DB.dat.bak as the program would (a journal left by a
//     killed writer is rolled back) and runs quick_check on both. Prints one
//     line per file; exit status 1 when either is damaged, 0 otherwise (a
//     missing .bak prints "bak missing" and is not damage by itself).
#include "FixedClock.h"
#include "NullShell.h"
#include "app/MainWindow.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/database/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace {

// Every box is written to stderr and answered the cautious way: OK, No,
// nothing typed, no file. A start-up that cannot open the collection thus
// ends instead of restoring or asking for another file.
class LoggingDialogs : public DialogService {
public:
    dlg::Button message(const QString& text, const QString&, dlg::Icon, dlg::Buttons buttons,
                        dlg::Button) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return buttons == dlg::Buttons::Ok      ? dlg::Button::Ok
               : buttons == dlg::Buttons::YesNo ? dlg::Button::No
                                                : dlg::Button::Cancel;
    }
    QString input(const QString& prompt, const QString&, const QString&, bool) override
    {
        std::fprintf(stderr, "input: %s\n", qPrintable(prompt));
        return {};
    }
    dlg::FileDialogResult openFile(const dlg::FileDialogRequest&) override { return {}; }
    dlg::FileDialogResult saveFile(const dlg::FileDialogRequest&) override { return {}; }
};

// Another program writing the collection: ten items added and ten deleted
// per transaction.
class Writer {
public:
    explicit Writer(const QString& path)
    {
        m_thread = std::thread([this, path] { run(path); });
    }
    ~Writer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(const QString& path)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 30000);
        std::mt19937 random(std::random_device{}());
        while (!m_stop) {
            QByteArray sql = "BEGIN IMMEDIATE;";
            for (int i = 0; i < 10; ++i)
                sql += "INSERT INTO cp (name, xx, ad, ud) VALUES ('并发写入', printf('%.*c', " +
                       QByteArray::number(int(random() % 2000)) +
                       ", 'w'), datetime('now'), datetime('now'));";
            sql += "DELETE FROM cp WHERE id IN (SELECT id FROM cp ORDER BY id LIMIT 10 OFFSET "
                   "abs(random()) % 1000);COMMIT;";
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void say(const char* what, const QElapsedTimer& timer)
{
    std::printf("%s %lld\n", what, static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
}

int run(const QString& database, const QString& work, bool writer, int idleMs)
{
    QElapsedTimer timer;
    timer.start();
    Settings settings(work + QStringLiteral("/settings.ini"));
    settings.setValue(QStringLiteral("DataPathName"), database);
    settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
    settings.sync();
    LoggingDialogs dialogs;
    NullShell shell;
    FixedClock clock;
    Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.shell = &shell;
    services.clock = &clock;
    services.appPath = work;

    MainWindow window(services);
    if (!window.start()) {
        say("ended", timer);
        return 2;
    }
    say("started", timer);
    std::unique_ptr<Writer> other;
    if (writer)
        other = std::make_unique<Writer>(database);
    QEventLoop idle;
    QTimer::singleShot(idleMs, &idle, &QEventLoop::quit);
    idle.exec();
    say("closing", timer);
    window.close();
    say("closed", timer);
    return 0;
}

// "ok N" with the item count, or what is wrong.
QString checkFile(const QString& path, bool* damaged)
{
    QString error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    if (!db || !db->quickCheck(&error)) {
        *damaged = true;
        return QStringLiteral("DAMAGED: ") + error.left(200);
    }
    Statement count(*db, QStringLiteral("SELECT COUNT(*) FROM cp"));
    if (!count.next()) {
        *damaged = true;
        return QStringLiteral("DAMAGED: ") + count.error();
    }
    return QStringLiteral("ok %1").arg(count.int64(0));
}

int check(const QString& database)
{
    bool damaged = false;
    std::printf("db %s\n", qPrintable(checkFile(database, &damaged)));
    const QString bak = database + QStringLiteral(".bak");
    if (QFileInfo::exists(bak))
        std::printf("bak %s\n", qPrintable(checkFile(bak, &damaged)));
    else
        std::printf("bak missing\n");
    return damaged ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "check") == 0) {
        QCoreApplication app(argc, argv);
        return check(app.arguments().at(2));
    }
    if (argc < 4 || qstrcmp(argv[1], "run") != 0) {
        std::fprintf(stderr, "usage: kill_round run DB.dat WORKDIR [--writer] [--idle MS]\n"
                             "       kill_round check DB.dat\n");
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool writer = args.contains(QStringLiteral("--writer"));
    const int idleAt = int(args.indexOf(QStringLiteral("--idle")));
    const int idleMs = idleAt > 0 ? args.value(idleAt + 1).toInt() : 300;
    return run(args.at(2), args.at(3), writer, idleMs);
}
