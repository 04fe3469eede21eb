#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "store/model/Category.h"

// FlName: category name by id. One entry per category, however large its id;
// an id without a category (and 0) reads as the empty text.
class CategoryNames {
public:
    void clear() { m_names.clear(); }
    void set(qint64 id, const QString& name) { m_names.insert(id, name); }
    // The table anew from the rows of fl.
    void assign(const QList<Category>& rows)
    {
        m_names.clear();
        for (const Category& c : rows)
            m_names.insert(c.id, c.name);
    }
    QString name(qint64 id) const { return m_names.value(id); }
    int size() const { return int(m_names.size()); }

private:
    QHash<qint64, QString> m_names;
};
