#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// The box shown while long work runs, and the guard that goes with it: from
// keepInputOut() on, nothing typed or clicked reaches the program but the box,
// the window cannot be closed, and Esc or the box's button asks the work to
// stop.
class BusyBox : public QObject {
    Q_OBJECT
public:
    struct Texts {
        QString objectName;
        QString title;
        QString label;
        QString stopButton;
        QString accessibleName;
    };

    BusyBox(QWidget* window, const Texts& texts);
    ~BusyBox() override;

    // Installed before any event is handled while the work runs.
    void keepInputOut();
    // Shows the box; a maximum of 0 shows a busy bar without a measure.
    void show(int maximum);
    void setValue(int value);
    bool isShown() const { return m_box != nullptr; }
    bool stopRequested() const { return m_stop; }
    QProgressDialog* box() const { return m_box.get(); }

Q_SIGNALS:
    void stopRequestedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestStop();

    QPointer<QWidget> m_window;
    Texts m_texts;
    bool m_filtering = false;
    bool m_stop = false;
    std::unique_ptr<QProgressDialog> m_box;
};
