#pragma once

#include "TestDatabase.h"
#include "TestHarness.h"

#include "categories/CategoryNodes.h"
#include "categories/CategoryTreeController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

// The settings page of a started window, as the category tests drive it.
class CategoryPage {
public:
    explicit CategoryPage(TestHarness& h) : m_h(h) {}

    // Starts the window, logs in and opens the settings page; true once the
    // window is active (focus checks need that).
    [[nodiscard]] bool open()
    {
        m_h.startWindow();
        m_h.dialogs().expectInput(QStringLiteral("580417"));
        m_h.button(QStringLiteral("XPButton9"))->click();
        m_h.window()->activateWindow();
        QApplication::setActiveWindow(m_h.window());
        return QTest::qWaitForWindowActive(m_h.window());
    }

    QTreeWidget* tree() const { return m_h.find<QTreeWidget>(QStringLiteral("TreeView1")); }
    CategoryTreeController* controller() const { return m_h.window()->tree(); }
    QTreeWidgetItem* node(int index) const { return CategoryNodes::nodeAt(tree(), index); }
    QLineEdit* box(int n) const { return m_h.edit(QStringLiteral("TextAddfl_%1").arg(n)); }
    QRadioButton* option(int n) const
    {
        return m_h.find<QRadioButton>(QStringLiteral("Option1_%1").arg(n));
    }
    QAbstractButton* button(const QString& name) const { return m_h.button(name); }

    // A click on a node, as the user makes it.
    void click(int index) const
    {
        QTreeWidget* t = tree();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualItemRect(node(index)).center());
    }

    void choose(int level) const { QTest::mouseClick(option(level), Qt::LeftButton); }

    // Node names in tree order.
    QStringList names() const
    {
        QStringList out;
        for (int i = 1; i <= CategoryNodes::nodeCount(tree()); ++i)
            out.append(node(i)->text(0));
        return out;
    }

    QTreeWidgetItem* selected() const { return CategoryNodes::selectedNode(tree()); }

    // Opens the label editor on a node; null when none opened.
    QLineEdit* startLabelEdit(int index) const
    {
        QTreeWidget* t = tree();
        t->setCurrentItem(node(index));
        t->editItem(node(index));
        return t->viewport()->findChild<QLineEdit*>();
    }

    // Edits a node's label and ends the edit with Enter; waits until the
    // rename has run.
    void editLabel(int index, const QString& text) const
    {
        QLineEdit* editor = startLabelEdit(index);
        QVERIFY(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(m_h.dialogs().pending(), 0);
        // The rename runs after the editor has closed.
        QCoreApplication::processEvents();
    }

    // Marks every node, so that a test can tell whether the tree was rebuilt.
    void markNodes() const
    {
        for (int i = 1; i <= CategoryNodes::nodeCount(tree()); ++i)
            node(i)->setData(0, Qt::UserRole + 40, true);
    }
    bool rebuilt() const
    {
        return CategoryNodes::nodeCount(tree()) > 0 &&
               !node(1)->data(0, Qt::UserRole + 40).toBool();
    }

    QString db() const { return m_h.defaultDataPath(); }
    qint64 pid(qint64 id) const
    {
        return TestDatabase::scalar(db(), QStringLiteral("SELECT pid FROM fl WHERE id=?"), {id})
            .toLongLong();
    }
    QString name(qint64 id) const
    {
        return TestDatabase::scalar(db(), QStringLiteral("SELECT fname FROM fl WHERE id=?"), {id})
            .toString();
    }
    qint64 count() const
    {
        return TestDatabase::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM fl")).toLongLong();
    }
    // Sets a category's pid from outside.
    void setPid(qint64 id, qint64 pid) const
    {
        TestDatabase::exec(db(), QStringLiteral("UPDATE fl SET pid=? WHERE id=?"), {pid, id});
    }

private:
    TestHarness& m_h;
};
