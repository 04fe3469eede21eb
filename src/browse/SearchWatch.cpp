#include "browse/SearchWatch.h"
#include "browse/BrowseLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>

SearchWatch::SearchWatch(QWidget* window) : m_window(window)
{
    m_clock.start();
}

SearchWatch::~SearchWatch()
{
    if (m_box) // the filter came with the box
        qApp->removeEventFilter(this);
}

bool SearchWatch::keepGoing()
{
    if (m_stop)
        return false;
    const qint64 now = m_clock.elapsed();
    if (now < QuietMs)
        return true;
    if (!m_box)
        showBusy();
    if (now - m_lastPoll >= PollMs) {
        m_lastPoll = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !m_stop;
}

void SearchWatch::showBusy()
{
    // Installed before any event is handled, so nothing typed or clicked
    // meanwhile reaches the window.
    qApp->installEventFilter(this);

    m_box = std::make_unique<QProgressDialog>(m_window);
    m_box->setObjectName(QStringLiteral("SearchBusy"));
    m_box->setWindowTitle(QStringLiteral("数据库检索"));
    m_box->setLabelText(QStringLiteral("正在检索藏品数据，请稍候……\n按 Esc 键可以停止检索。"));
    m_box->setCancelButtonText(QStringLiteral("停止检索"));
    m_box->setAccessibleName(QStringLiteral("正在检索藏品数据"));
    m_box->setRange(0, 0);
    m_box->setMinimumDuration(0);
    m_box->setAutoReset(false);
    m_box->setAutoClose(false);
    m_box->setWindowModality(Qt::WindowModal);
    // A disabled window disables its boxes too: the box is the one place
    // that takes input now.
    m_box->setEnabled(true);
    connect(m_box.get(), &QProgressDialog::canceled, this, &SearchWatch::requestStop);
    m_box->show();
}

void SearchWatch::requestStop()
{
    if (!m_stop)
        qCInfo(lcBrowse) << "search stopped by the user after" << m_clock.elapsed() << "ms";
    m_stop = true;
}

bool SearchWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool inBox = widget && m_box && widget->window() == m_box.get();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            requestStop();
            return true;
        }
        return !inBox;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return !inBox;
    case QEvent::Close:
        // The search still uses the collection the close would shut.
        if (widget && widget == m_window) {
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}
