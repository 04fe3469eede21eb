#pragma once

#include "store/search/ItemStatistics.h"

#include <QDialog>

class QPlainTextEdit;

// The estimated values that could not be counted, one item a line, kept
// open beside the statistics while the user corrects them.
class UnreadableValuesDialog : public QDialog {
    Q_OBJECT
public:
    explicit UnreadableValuesDialog(QWidget* parent);

    void showValues(const QList<store::ItemStatistics::UnreadableValue>& values);
    QString text() const;

private:
    QPlainTextEdit* m_text;
};
