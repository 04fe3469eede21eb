#include "EditFixture.h"
#include "TestMain.h"

#include "browse/SearchController.h"
#include "editing/AttachmentCopier.h"

#include <QTest>

using namespace EditFixture;

class TestAttachmentCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void namePart_data();
    void namePart();
    void fileNameFitsTheLimit_data();
    void fileNameFitsTheLimit();
    void storedNames_data();
    void storedNames();
    void missingSourceIsReportedAndTheRestKept();
    void newMonthFolderIsMade();

private:
    QString source(const QString& name, const QByteArray& content);
    std::unique_ptr<TestHarness> m_h;
    Catalog m_c;
};

void TestAttachmentCopy::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    m_h->startWindow();
    logIn(*m_h);
}

void TestAttachmentCopy::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

QString TestAttachmentCopy::source(const QString& name, const QByteArray& content)
{
    const QString path = m_h->path(QStringLiteral("sources/") + name);
    if (!writeFile(path, content))
        qWarning() << "source not written:" << path;
    return path;
}

void TestAttachmentCopy::namePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << "/home/u/a.jpg"
                           << "a.jpg";
    QTest::newRow("bar") << "/home/u/a|b.jpg"
                         << "a_b.jpg";
    QTest::newRow("colon") << "/home/u/c:d.jpg"
                           << "c_d.jpg";
    QTest::newRow("backslash") << "/home/u/e\\f.jpg"
                               << "e_f.jpg";
    QTest::newRow("no name") << "/home/u/"
                             << "";
    const QString long250 = QString(246, QLatin1Char('x')) + QStringLiteral(".jpg");
    QTest::newRow("250 characters") << "/home/u/" + long250 << long250.right(200);
    const QString wide = QString(210, QChar(u'图')) + QStringLiteral("😀.png");
    QTest::newRow("characters, not code units") << "/p/" + wide << wide.right(201);
}

void TestAttachmentCopy::namePart()
{
    QFETCH(QString, path);
    QFETCH(QString, part);
    QCOMPARE(AttachmentCopier::namePart(path), part);
}

void TestAttachmentCopy::fileNameFitsTheLimit_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "a.jpg"
                           << "12_a.jpg";
    QTest::newRow("counter") << 2 << "a.jpg"
                             << "12_2_a.jpg";
    const QString ascii200 = QString(196, QLatin1Char('y')) + QStringLiteral(".jpg");
    QTest::newRow("200 ASCII characters fit") << 1 << ascii200 << "12_1_" + ascii200;
    // 200 Chinese characters are 600 bytes: the front goes, the end stays.
    const QString chinese = QString(196, QChar(u'瓷')) + QStringLiteral(".jpg");
    QTest::newRow("200 Chinese characters")
        << 0 << chinese << "12_" + QString(82, QChar(u'瓷')) + QStringLiteral(".jpg");
}

void TestAttachmentCopy::fileNameFitsTheLimit()
{
    QFETCH(int, k);
    QFETCH(QString, part);
    QFETCH(QString, name);
    const QString made = AttachmentCopier::fileName(12, k, part);
    QCOMPARE(made, name);
    QVERIFY(made.toUtf8().size() <= 255);
}

void TestAttachmentCopy::storedNames_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("stored");
    const QString long250 = QString(246, QLatin1Char('l')) + QStringLiteral(".jpg");
    QTest::newRow("the same file three times")
        << QStringList{"a.jpg", "a.jpg", "a.jpg"}
        << QStringList{"202612\\12_a.jpg", "202612\\12_1_a.jpg", "202612\\12_2_a.jpg"};
    QTest::newRow("a name of 250 characters")
        << QStringList{long250} << QStringList{"202612\\12_" + long250.right(200)};
    QTest::newRow("characters made safe")
        << QStringList{"a|b.jpg", "c:d.jpg", "e\\f.jpg"}
        << QStringList{"202612\\12_a_b.jpg", "202612\\12_c_d.jpg", "202612\\12_e_f.jpg"};
    QTest::newRow("Chinese name") << QStringList{"青花梅瓶 正面.png"}
                                  << QStringList{"202612\\12_青花梅瓶 正面.png"};
}

void TestAttachmentCopy::storedNames()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, stored);
    TestHarness& h = *m_h;
    setNextId(h, 12);
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("带附件的藏品"));
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    QList<QByteArray> contents;
    for (int i = 0; i < sources.size(); ++i) {
        contents.append(QByteArray("content ") + QByteArray::number(i));
        list->addItem(source(sources.at(i), contents.constLast()));
    }
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);

    QCOMPARE(lastId(h), 12);
    QCOMPARE(column(h, 12, QStringLiteral("fj")).toString(),
             QLatin1Char('|') + stored.join(QLatin1Char('|')) + QLatin1Char('|'));
    for (int i = 0; i < stored.size(); ++i) {
        QString path = attachmentFolder(h) + QLatin1Char('/') + stored.at(i);
        path.replace(QStringLiteral("202612\\"), QStringLiteral("202612/"));
        // The last source of a shared name is the one on disk; each copy holds its own.
        QCOMPARE(readFile(path),
                 sources.count(sources.at(i)) > 1 ? contents.constLast() : contents.at(i));
    }
    // The reloaded window lists the item's attachments.
    QCOMPARE(listEntries(h), stored);
    // No source was touched.
    for (const QString& name : sources)
        QVERIFY(QFile::exists(h.path(QStringLiteral("sources/") + name)));
}

void TestAttachmentCopy::missingSourceIsReportedAndTheRestKept()
{
    TestHarness& h = *m_h;
    const QString old = QStringLiteral("202612\\%1_old.jpg").arg(m_c.stamp);
    QVERIFY(h.setItemColumn(m_c.stamp, QStringLiteral("fj"), QStringLiteral("|%1|").arg(old)));
    QVERIFY(writeFile(attachmentFolder(h) + QStringLiteral("/202612/%1_old.jpg").arg(m_c.stamp),
                      "old"));
    h.window()->search()->gotoId(m_c.stamp);
    click(h, "XPButton5");
    QCOMPARE(listEntries(h), QStringList{old});

    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    const QString kept = source(QStringLiteral("d.jpg"), "d");
    const QString gone = source(QStringLiteral("gone.jpg"), "g");
    list->addItems({kept, gone});
    QVERIFY(QFile::remove(gone)); // removed before saving

    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(ModifyDone + QStringLiteral("保存附件文件“") + gone +
                              QStringLiteral("”失败！\r\n"));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Information);
    const QString added = QStringLiteral("202612\\%1_d.jpg").arg(m_c.stamp);
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("fj")).toString(),
             QStringLiteral("|%1|%2|").arg(old, added));
    QCOMPARE(listEntries(h), (QStringList{old, added}));
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
}

void TestAttachmentCopy::newMonthFolderIsMade()
{
    TestHarness& h = *m_h;
    // The month changed since the start, and the whole attachment folder is gone.
    QVERIFY(QDir(attachmentFolder(h)).removeRecursively());
    h.clock().setFixed(QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("新年"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("n.jpg"), "n"));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    const qint64 id = lastId(h);
    QCOMPARE(column(h, id, QStringLiteral("fj")).toString(),
             QStringLiteral("|202701\\%1_n.jpg|").arg(id));
    QCOMPARE(storedFiles(h), QStringList{QStringLiteral("202701/%1_n.jpg").arg(id)});
    QCOMPARE(column(h, id, QStringLiteral("ad")).toString(), QStringLiteral("2027-01-05 08:00:00"));
}

XIULAN_TEST_MAIN(TestAttachmentCopy)
#include "tst_attachmentcopy.moc"
