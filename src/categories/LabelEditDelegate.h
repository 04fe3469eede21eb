#pragma once

#include <QStyledItemDelegate>

// Ends the in-place edit of a node label without writing it: the new text is
// handed on, and the label changes only when the rename is done and the tree
// rebuilt. Leaving the edit with Escape hands on nothing.
class LabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

Q_SIGNALS:
    void labelEdited(const QModelIndex& index, const QString& text) const;
};
