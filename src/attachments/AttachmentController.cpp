#include "attachments/AttachmentController.h"

#include "common/MainState.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>

AttachmentController::AttachmentController(MainState& state, const AttachmentPanelUi& panel,
                                           QObject* parent)
    : QObject(parent), m_state(state), m_panel(panel)
{
}

QStringList AttachmentController::entries(const QString& fj)
{
    return fj.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void AttachmentController::clear()
{
    m_panel.list1->clear();
    m_panel.image0->hide();
    m_panel.image0->clear();
    m_panel.picture0->update();
}

void AttachmentController::listPics()
{
    clear();
    m_panel.list1->addItems(entries(m_state.fjText));
    if (m_panel.list1->count() > 0)
        m_panel.list1->setCurrentRow(m_panel.list1->count() - 1);
}
