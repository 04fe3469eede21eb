/*
 * Times a search from construction and answers keepGoing. For the first QuietMs it always says go
 * on. After that it disables the window, shows the busy box and handles events at most every
 * PollMs, so that Esc or the button can set stopRequested.
 */
#include "browse/SearchWatch.h"
#include "browse/BrowseLog.h"

#include <QCoreApplication>

SearchWatch::SearchWatch(QWidget* window)
    : m_window(window),
      m_busy(window, {QStringLiteral("SearchBusy"), QStringLiteral("数据库检索"),
                      QStringLiteral("正在检索藏品数据，请稍候……\n按 Esc 键可以停止检索。"),
                      QStringLiteral("停止检索"), QStringLiteral("正在检索藏品数据")})
{
    // The clock starts here, so the watch has to be made just before the search.
    m_clock.start();
    connect(&m_busy, &BusyBox::stopRequestedChanged, this, [this] {
        qCInfo(lcBrowse) << "search stopped by the user after" << m_clock.elapsed() << "ms";
    });
}

bool SearchWatch::keepGoing()
{
    if (m_busy.stopRequested())
        return false;
    const qint64 now = m_clock.elapsed();
    if (now < QuietMs)
        return true;
    // The box comes with the filter that keeps every other input out.
    if (!m_busy.isShown()) {
        m_windowOff.emplace(m_window);
        m_busy.show(0);
    }
    if (now - m_lastPoll >= PollMs) {
        m_lastPoll = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !m_busy.stopRequested();
}
