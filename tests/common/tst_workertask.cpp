/*
 * Tests WorkerTask::run, which runs a function on another thread while the calling window waits,
 * and shows a progress box named WorkBox only once the work outlasts WorkerTask::QuietMs. A QTimer
 * polls for the box, which shows that run keeps the event loop turning while it waits. In the long
 * test the first poll that sees the box records when it appeared and its progress, tries typing
 * into and closing the window, then cancels by the box's button or Esc. run returns true for work
 * that finished and false after a cancel.
 */
#include "TestMain.h"

#include "common/WorkerTask.h"
#include "store/model/TaskControl.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace {

BusyBox::Texts texts()
{
    // The first text is the object name the tests search for.
    return {QStringLiteral("WorkBox"), QStringLiteral("标题"), QStringLiteral("正在工作……"),
            QStringLiteral("取消"), QStringLiteral("正在工作")};
}

// Work of about two seconds in small steps, stopping when asked.
void slowWork(TaskControl& control, std::atomic<bool>* stoppedEarly)
{
    // 200 steps of 10 ms each; a stop is checked before every step, so a cancel ends the work
    // within one step and sets stoppedEarly.
    constexpr int Steps = 200;
    control.setTotal(Steps);
    for (int i = 1; i <= Steps; ++i) {
        if (control.stopRequested()) {
            *stoppedEarly = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        control.setDone(i);
    }
}

// Records the close requests that reach it.
class Window : public QWidget {
public:
    // Counts close events that reach the window.
    int closes = 0;
    QLineEdit* edit = new QLineEdit(this);

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

class TestWorkerTask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortWorkShowsNoBox();
    void longWorkShowsProgressAndStops_data();
    void longWorkShowsProgressAndStops();
};

void TestWorkerTask::shortWorkShowsNoBox()
{
    Window window;
    window.show();
    std::thread::id worker;
    bool boxSeen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        boxSeen = boxSeen || window.findChild<QProgressDialog*>(QStringLiteral("WorkBox"));
    });
    poll.start(5);
    const bool finished = WorkerTask::run(&window, texts(), [&](TaskControl& control) {
        worker = std::this_thread::get_id();
        control.setTotal(1);
        control.setDone(1);
    });
    QVERIFY(finished);
    // The work ran on a thread other than the test's.
    QVERIFY(worker != std::this_thread::get_id());
    // Work shorter than the quiet period never shows the box, not even briefly.
    QVERIFY(!boxSeen);
    QVERIFY(!window.findChild<QProgressDialog*>(QStringLiteral("WorkBox")));
}

void TestWorkerTask::longWorkShowsProgressAndStops_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("the box's button") << false;
    QTest::newRow("Esc") << true;
}

void TestWorkerTask::longWorkShowsProgressAndStops()
{
    QFETCH(bool, byEscape);
    Window window;
    window.show();
    window.edit->setFocus();
    std::atomic<bool> stoppedEarly{false};
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    int maximum = -1;
    int value = -1;
    bool closedMeanwhile = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = window.findChild<QProgressDialog*>(QStringLiteral("WorkBox"));
        // Only the first poll that finds the box visible acts; later polls return at once.
        if (!box || !box->isVisible() || shownAfter >= 0)
            return;
        shownAfter = clock.elapsed();
        // Waits until the work has reported some progress.
        QTRY_VERIFY(box->value() > 0);
        maximum = box->maximum();
        value = box->value();
        // Meanwhile nothing reaches the window, and it cannot be closed.
        QTest::keyClicks(window.edit, QStringLiteral("abc"));
        window.close();
        closedMeanwhile = !window.isVisible();
        if (byEscape)
            QTest::keyClick(window.edit, Qt::Key_Escape);
        else
            box->findChild<QAbstractButton*>()->click();
    });
    poll.start(10);
    clock.start();
    const bool finished =
        WorkerTask::run(&window, texts(), [&](TaskControl& c) { slowWork(c, &stoppedEarly); });
    poll.stop();

    QVERIFY(!finished);
    QVERIFY(stoppedEarly);
    // Stopped well before the two seconds the full work takes.
    QVERIFY(clock.elapsed() < 1800);
    QVERIFY(shownAfter >= WorkerTask::QuietMs);
    // The box maximum is 1000, not the work's 200 steps, and progress was caught part way.
    QCOMPARE(maximum, 1000);
    QVERIFY(value > 0 && value < 1000);
    // The typed keys never reached the window's edit box.
    QCOMPARE(window.edit->text(), QString());
    QVERIFY(!closedMeanwhile);
    QCOMPARE(window.closes, 0);
    QVERIFY(!window.findChild<QProgressDialog*>(QStringLiteral("WorkBox")));
    // Input reaches the window again.
    QTest::keyClicks(window.edit, QStringLiteral("ok"));
    QCOMPARE(window.edit->text(), QStringLiteral("ok"));
}

XIULAN_TEST_MAIN(TestWorkerTask)
#include "tst_workertask.moc"
