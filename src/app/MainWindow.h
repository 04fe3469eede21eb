#pragma once

#include "app/MainContext.h"

#include <QWidget>

class BrowsePage;
class DragMover;

// frmMain: the frameless main window with its two pages.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up sequence; false when the program is to end.
    bool start();

    MainContext& context() { return m_ctx; }
    const MainState& state() const { return m_ctx.state; }
    const DragMover* dragMover() const { return m_drag; }

    // Used by the start-up sequence.
    void applyFixedLook();
    void showBrowsePage();
    QSize availableScreenSize() const;
    // Places the window from frmMainX/Y, brought back onto the screen, and shows it.
    void placeAndShow();
    // The window outline.
    static QRegion outline(int width, int height);

Q_SIGNALS:
    void programEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindowControls();
    void setUpDragAreas();
    void layOut();
    void formShape();

    MainContext m_ctx;
    BrowsePage* m_browsePage = nullptr;
    DragMover* m_drag = nullptr;
};
