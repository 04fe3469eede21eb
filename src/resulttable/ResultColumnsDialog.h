#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// Which fields the result table shows and in what order: a checkable list
// with buttons to move the selected field up or down.
class ResultColumnsDialog : public QDialog {
    Q_OBJECT
public:
    ResultColumnsDialog(const QStringList& shown, QWidget* parent);

    // The checked columns, in the list's order.
    QStringList columns() const;

    void moveUp();
    void moveDown();

private:
    void move(int by);
    void updateButtons();

    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_ok;
};
