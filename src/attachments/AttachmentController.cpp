#include "attachments/AttachmentController.h"

#include "app/MainContext.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

AttachmentController::AttachmentController(MainContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx)
{
}

QStringList AttachmentController::entries(const QString& fj)
{
    return fj.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void AttachmentController::clear()
{
    const BrowseUi& ui = m_ctx.browse;
    ui.list1->clear();
    ui.xpButton77->setEnabled(false);
    ui.xpButton88->setEnabled(false);
    ui.image0->hide();
    ui.image0->clear();
    ui.picture0->update();
}

void AttachmentController::listPics()
{
    const BrowseUi& ui = m_ctx.browse;
    clear();
    ui.list1->addItems(entries(m_ctx.state.fjText));
    if (ui.list1->count() > 0) {
        ui.list1->setCurrentRow(ui.list1->count() - 1);
        ui.xpButton77->setEnabled(true);
        ui.xpButton88->setEnabled(true);
    }
}
