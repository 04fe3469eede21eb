/*
 * Guards the window while long work runs. keepInputOut() installs an application-wide event filter
 * once, and show() adds a window-modal progress dialog that is built only on its first call. The
 * filter swallows key, mouse, wheel and context-menu events aimed outside the dialog, turns Esc
 * anywhere into a stop request and refuses to let the window close. requestStop() is reached both
 * from Esc and from the dialog's canceled signal, and it announces the stop once.
 */
#include "common/BusyBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>

BusyBox::BusyBox(QWidget* window, const Texts& texts) : m_window(window), m_texts(texts) {}

BusyBox::~BusyBox()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void BusyBox::keepInputOut()
{
    if (m_filtering)
        return;
    qApp->installEventFilter(this);
    m_filtering = true;
}

void BusyBox::show(int maximum)
{
    // The filter goes in even when the box already exists, so calling show() alone is enough to
    // guard input.
    keepInputOut();
    if (m_box)
        return;
    m_box = std::make_unique<QProgressDialog>(m_window);
    m_box->setObjectName(m_texts.objectName);
    m_box->setWindowTitle(m_texts.title);
    m_box->setLabelText(m_texts.label);
    m_box->setCancelButtonText(m_texts.stopButton);
    m_box->setAccessibleName(m_texts.accessibleName);
    m_box->setRange(0, maximum);
    m_box->setMinimumDuration(0);
    // Without these two settings, reaching the maximum would reset and hide the box while the work
    // still runs.
    m_box->setAutoReset(false);
    m_box->setAutoClose(false);
    m_box->setWindowModality(Qt::WindowModal);
    // A disabled window disables its boxes too: the box is the one place
    // that takes input now.
    m_box->setEnabled(true);
    connect(m_box.get(), &QProgressDialog::canceled, this, &BusyBox::requestStop);
    m_box->show();
}

void BusyBox::setValue(int value)
{
    // A maximum of 0 is the busy bar, so values are ignored there; other values are clamped, so
    // 150 on a maximum of 100 shows 100.
    if (m_box && m_box->maximum() > 0)
        m_box->setValue(qBound(0, value, m_box->maximum()));
}

void BusyBox::requestStop()
{
    // Repeated requests, such as Esc pressed twice or cancel after Esc, emit the signal only once.
    if (m_stop)
        return;
    m_stop = true;
    Q_EMIT stopRequestedChanged();
}

bool BusyBox::eventFilter(QObject* watched, QEvent* event)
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
        // Any other key passes only when it is aimed at the box's own window.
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
        // The work still uses what the close would release.
        if (widget && widget == m_window) {
            // Ignoring the event and also filtering it out keeps the window open.
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}
