#include "controls/OptionGroups.h"

#include "controls/XPButton.h"

#include <QPointer>
#include <QWidget>

namespace {

const char* const kGroupName = "kq_OptGroup";

class OptionGroup : public QObject {
public:
    explicit OptionGroup(QObject* container) : QObject(container)
    {
        setObjectName(QLatin1String(kGroupName));
    }

    // Slots whose button is gone are dropped, so a destroyed member never
    // stops a walk over the group.
    QList<QPointer<XPButton>>& entries()
    {
        m_entries.removeIf([](const QPointer<XPButton>& b) { return b.isNull(); });
        return m_entries;
    }

private:
    QList<QPointer<XPButton>> m_entries;
};

OptionGroup* findGroup(const QWidget* container)
{
    if (!container)
        return nullptr;
    return container->findChild<OptionGroup*>(QLatin1String(kGroupName),
                                              Qt::FindDirectChildrenOnly);
}

} // namespace

bool OptionGroups::toggle(XPButton* button, QWidget* container, int action)
{
    if (!button || !container)
        return false;
    OptionGroup* group = findGroup(container);
    const qsizetype count = group ? group->entries().size() : 0;

    if ((action == Join || count >= 1) && button->value() && group) {
        // A copy: clearing a member runs its handlers, which may touch the group.
        const QList<QPointer<XPButton>> members = group->entries();
        for (const QPointer<XPButton>& member : members) {
            if (member && member != button)
                member->setValue(false);
        }
    }

    switch (action) {
    case Join:
        if (!group)
            group = new OptionGroup(container); // owned by the container
        group->entries().append(button);
        return false;
    case Query:
        if (!group)
            return false;
        for (const QPointer<XPButton>& member : group->entries()) {
            if (member && member->value())
                return true;
        }
        return false;
    case Leave:
        if (group) {
            // Only the button's own slot goes; later members move down one.
            group->entries().removeOne(button);
            if (group->entries().isEmpty())
                delete group;
        }
        return false;
    default:
        return false;
    }
}

QList<XPButton*> OptionGroups::members(const QWidget* container)
{
    QList<XPButton*> list;
    if (OptionGroup* group = findGroup(container)) {
        for (const QPointer<XPButton>& member : group->entries())
            list.append(member.data());
    }
    return list;
}
