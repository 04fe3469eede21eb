#include "app/MainWindow.h"

#include "app/AppInfo.h"
#include "app/ClickLabel.h"
#include "app/SettingsPage.h"
#include "app/StartupController.h"
#include "app/TitleBarImage.h"
#include "attachments/AttachmentController.h"
#include "browse/BrowsePage.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "controls/CommandButtonFactory.h"
#include "platform/DialogService.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int PageLeft = 240 / AppInfo::TwipsPerPixel; // 16
constexpr int PageTop = 780 / AppInfo::TwipsPerPixel;  // 52
constexpr int PageWidth = 11610 / AppInfo::TwipsPerPixel;
constexpr int PageHeight = 7005 / AppInfo::TwipsPerPixel;

QPixmap svgPixmap(const QString& path, int size)
{
    return QIcon(path).pixmap(size, size);
}

} // namespace

MainWindow::MainWindow(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_ctx.services = services;
    m_ctx.services.dialogs->setOwner(this);
    m_ctx.window.frmMain = this;
    setMouseTracking(true);

    m_browsePage = new BrowsePage(this);
    m_browsePage->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    m_ctx.browse = m_browsePage->ui();

    auto* settingsPage = new SettingsPage(this);
    settingsPage->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    settingsPage->hide();
    m_ctx.window.picture2 = settingsPage;
    m_ctx.window.text17 = settingsPage->text17();
    m_ctx.window.text18 = settingsPage->text18();
    m_ctx.window.list2 = settingsPage->list2();
    m_ctx.window.label38 = settingsPage->label38();

    buildWindowControls();

    m_ctx.attachments = new AttachmentController(m_ctx, this);
    m_ctx.itemView = new ItemViewController(m_ctx, this);
    m_ctx.search = new SearchController(m_ctx, this);
    m_ctx.startup = new StartupController(m_ctx, this);
    connect(m_ctx.startup, &StartupController::programEnded, this, &MainWindow::programEnded);
    connect(m_ctx.window.imClose, &TitleBarImage::clicked, m_ctx.startup,
            &StartupController::requestClose);
    connect(m_ctx.window.imMin, &TitleBarImage::clicked, m_ctx.startup,
            &StartupController::minimise);

    applyFixedLook();
}

MainWindow::~MainWindow()
{
    m_ctx.services.dialogs->setOwner(nullptr);
}

void MainWindow::buildWindowControls()
{
    WindowUi& w = m_ctx.window;
    w.label11 = new QLabel(QStringLiteral("=== 查看藏品数据资料 ==="), this);
    w.label11->setObjectName(QStringLiteral("Label11"));
    w.label11->setAlignment(Qt::AlignCenter);
    w.label11->setGeometry(PageLeft, 31, PageWidth, 20);
    QFont titleFont = w.label11->font();
    titleFont.setBold(true);
    w.label11->setFont(titleFont);

    const int buttonsTop = PageTop + PageHeight + 4;
    w.xpButton9 = CommandButtonFactory::create(QStringLiteral("XPButton9"), this);
    w.xpButton9->setGeometry(PageLeft, buttonsTop, 96, 24);
    w.xpButton10 = CommandButtonFactory::create(QStringLiteral("XPButton10"), this);
    w.xpButton10->setGeometry(PageLeft + 100, buttonsTop, 70, 24);
    w.xpButton11 = CommandButtonFactory::create(QStringLiteral("XPButton11"), this);
    w.xpButton11->setGeometry(PageLeft + 174, buttonsTop, 70, 24);

    w.imMin = new TitleBarImage(QStringLiteral("Immin"),
                                svgPixmap(QStringLiteral(":/icons/min-hover.svg"), 18),
                                svgPixmap(QStringLiteral(":/icons/min-pressed.svg"), 18), this);
    w.imClose = new TitleBarImage(QStringLiteral("Imclose"),
                                  svgPixmap(QStringLiteral(":/icons/close-hover.svg"), 18),
                                  svgPixmap(QStringLiteral(":/icons/close-pressed.svg"), 18),
                                  this);
    w.imMin->setToolTip(QStringLiteral("最小化"));
    w.imClose->setToolTip(QStringLiteral("关闭"));

    w.lbBR = new ClickLabel(QStringLiteral("岫澜收藏 · 用心珍藏每一件藏品"), this);
    w.lbBR->setObjectName(QStringLiteral("LbBR"));
    w.lbBR->adjustSize();
    QPalette pal = w.lbBR->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    w.lbBR->setPalette(pal);
}

void MainWindow::applyFixedLook()
{
    setFixedSize(AppInfo::WindowWidth, AppInfo::WindowHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);
}

void MainWindow::showBrowsePage()
{
    m_browsePage->show();
    m_ctx.window.picture2->hide();
}

QSize MainWindow::availableScreenSize() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : QSize(1024, 768);
}

void MainWindow::placeAndShow()
{
    // Brought back fully onto the screen when stored outside it.
    const QSize screen = availableScreenSize();
    int x = m_ctx.state.frmMainX / AppInfo::TwipsPerPixel;
    int y = m_ctx.state.frmMainY / AppInfo::TwipsPerPixel;
    x = qMax(0, x);
    y = qMax(0, y);
    if (screen.width() - width() < x)
        x = screen.width() - width();
    if (screen.height() - height() < y)
        y = screen.height() - height();
    move(x, y);
    show();
}

QRegion MainWindow::outline(int w, int h)
{
    // Ellipses given by left, top, right, bottom.
    auto ellipse = [](int l, int t, int r, int b) {
        return QRegion(QRect(l, t, r - l, b - t), QRegion::Ellipse);
    };
    QRegion region(QRect(0, 5, w, h - 10));
    region += QRegion(QRect(5, 0, w - 10, h));
    region += ellipse(-2, 0, 15, 35);
    region += ellipse(w - 15, 0, w + 2, 20);
    region += ellipse(-1, h - 20, 10, h);
    region += ellipse(w - 20, h - 40, w + 3, h + 4);
    return region;
}

void MainWindow::formShape()
{
    setMask(outline(width(), height()));
    update();
}

bool MainWindow::start()
{
    return m_ctx.startup->start();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    WindowUi& ui = m_ctx.window;
    ui.lbBR->move(w - ui.lbBR->width() - 8, h - ui.lbBR->height() - 5);
    ui.imMin->setGeometry(w - 630 / AppInfo::TwipsPerPixel, 75 / AppInfo::TwipsPerPixel, 18,
                          18);
    ui.imClose->setGeometry(w - 315 / AppInfo::TwipsPerPixel, 75 / AppInfo::TwipsPerPixel,
                            18, 18);
    formShape();
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), AppInfo::windowColor());
    // Title band and bottom band in a warm dark brown.
    QLinearGradient top(0, 0, 0, 30);
    top.setColorAt(0, QColor(122, 86, 58));
    top.setColorAt(1, QColor(92, 62, 40));
    p.fillRect(QRect(0, 0, w, 30), top);
    QLinearGradient bottom(0, h - 28, 0, h);
    bottom.setColorAt(0, QColor(110, 78, 52));
    bottom.setColorAt(1, QColor(84, 56, 36));
    p.fillRect(QRect(0, h - 28, w, 28), bottom);
    p.setPen(QColor(84, 56, 36));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Icon and caption.
    p.drawPixmap(7, 5, svgPixmap(QStringLiteral(":/icons/app.svg"), 18));
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(30, 0, w - 120, 30), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    // The title-bar buttons as the skin shows them; hover and press
    // pictures lie over them.
    p.drawPixmap(m_ctx.window.imMin->geometry().topLeft(),
                 svgPixmap(QStringLiteral(":/icons/min.svg"), 18));
    p.drawPixmap(m_ctx.window.imClose->geometry().topLeft(),
                 svgPixmap(QStringLiteral(":/icons/close.svg"), 18));
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_ctx.window.imClose->clearHover();
    m_ctx.window.imMin->clearHover();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        m_ctx.startup->requestClose();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_ctx.startup->unload();
    event->accept();
}
