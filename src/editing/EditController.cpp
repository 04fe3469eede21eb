#include "editing/EditController.h"

#include "common/AccessGate.h"

#include <QAbstractButton>

EditController::EditController(const Services& services, MainState& state, AccessGate& gate,
                               const BrowseUi& page, QObject* parent)
    : QObject(parent), m_services(services), m_state(state), m_gate(gate), m_page(page)
{
    const CommandButtons& b = m_page.commands;
    connect(b.xpButton4, &QAbstractButton::clicked, this, &EditController::add);
    connect(b.xpButton5, &QAbstractButton::clicked, this, &EditController::modify);
    connect(b.xpButton8, &QAbstractButton::clicked, this, &EditController::cancel);
    connect(b.xpButton7, &QAbstractButton::clicked, this, &EditController::save);
    connect(b.xpButton6, &QAbstractButton::clicked, this, &EditController::remove);
}

// The editing itself is not built yet: the commands stop after the gate.
void EditController::add()
{
    if (!m_gate.pass())
        return;
}

void EditController::modify()
{
    if (!m_gate.pass())
        return;
}

void EditController::cancel()
{
    if (!m_gate.pass())
        return;
}

void EditController::save()
{
    if (!m_gate.pass())
        return;
}

void EditController::remove()
{
    if (!m_gate.pass())
        return;
}
