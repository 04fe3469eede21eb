/*
 * Overrides setModelData so that an ended line edit emits its text as labelEdited instead of
 * changing the model.
 */
#include "categories/LabelEditDelegate.h"

#include <QLineEdit>

void LabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const
{
    Q_UNUSED(model);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        Q_EMIT labelEdited(index, line->text());
}
