#include "editing/EditController.h"

#include "admin/AdminController.h"
#include "app/MainContext.h"

#include <QAbstractButton>

EditController::EditController(MainContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx)
{
    const BrowseUi& ui = m_ctx.browse;
    connect(ui.xpButton4, &QAbstractButton::clicked, this, &EditController::add);
    connect(ui.xpButton5, &QAbstractButton::clicked, this, &EditController::modify);
    connect(ui.xpButton8, &QAbstractButton::clicked, this, &EditController::cancel);
    connect(ui.xpButton7, &QAbstractButton::clicked, this, &EditController::save);
    connect(ui.xpButton6, &QAbstractButton::clicked, this, &EditController::remove);
}

// The editing itself is not built yet: the commands stop after the gate.
void EditController::add()
{
    if (!m_ctx.admin->gate())
        return;
}

void EditController::modify()
{
    if (!m_ctx.admin->gate())
        return;
}

void EditController::cancel()
{
    if (!m_ctx.admin->gate())
        return;
}

void EditController::save()
{
    if (!m_ctx.admin->gate())
        return;
}

void EditController::remove()
{
    if (!m_ctx.admin->gate())
        return;
}
