#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QDateTime>
#include <QObject>

class QWidget;
class Collection;
struct Services;

// The panel "藏品数据库地址设置与数据库备份" of the settings page: switching to
// another collection file and backing the open one up with its attachments.
class DatabasePanel : public QObject {
    Q_OBJECT
public:
    enum class Stage { Database = 0, Attachments = 1 };

    DatabasePanel(Services& services, Collection& collection, const SettingsUi& page,
                  QWidget* window, QObject* parent);

    void changeDatabase();
    void backup();

    // The proposed backup name: the moment as fourteen digits.
    static QString backupProposal(const QDateTime& when);

Q_SIGNALS:
    // Another collection is open now: the tree and the dictionary are read again.
    void databaseChanged();
    // The settings page is to be left and the window loaded again.
    void leaveSettingsRequested();
    // While a backup copies (files and bytes done of the totals).
    void backupProgressed(int stage, qint64 filesDone, qint64 filesTotal, qint64 bytesDone,
                          qint64 bytesTotal);

private:
    enum class Outcome { Reopen, Ended };
    Outcome copyTo(const QString& target);
    void showProgress(int stage, qint64 filesDone, qint64 filesTotal, qint64 bytesDone,
                      qint64 bytesTotal);
    void setBusy(bool busy);
    // Failure path A: the open collection cannot be reached.
    void connectionLost(const QString& error);

    Services& m_services; // the collection named on the command line changes with the panel
    Collection& m_collection;
    SettingsUi m_page;
    QWidget* m_window;
    Messages m_messages;
};
