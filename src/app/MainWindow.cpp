/*
 * Builds the frameless main window. It places the browse page, the bottom command row and the
 * title-bar images, creates every subsystem controller around one Collection, SearchResults,
 * EditMode and LoginState, and wires their signals together. The settings page and its controllers
 * are built on demand through the PageController factory, and they are then put into the focus
 * chain, the drag areas and the same wiring. An application-wide event filter gives the window the
 * first look at key events. It also swaps the bottom-row buttons when the settings page is shown
 * or hidden. The startup controller drives loading, reloading and unloading.
 */
#include "app/MainWindow.h"

#include "admin/AdminController.h"
#include "admin/LoginState.h"
#include "app/AppLog.h"
#include "app/DatabasePanel.h"
#include "app/DragMover.h"
#include "app/PageController.h"
#include "app/SettingsPage.h"
#include "app/SkinPainter.h"
#include "app/StartupController.h"
#include "app/TitleBarImage.h"
#include "attachments/AttachmentController.h"
#include "browse/BrowsePage.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "browse/SearchResults.h"
#include "categories/CategoryEditor.h"
#include "categories/CategoryTreeController.h"
#include "categories/LevelBoxController.h"
#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/CommandState.h"
#include "common/DragArea.h"
#include "common/EditMode.h"
#include "common/FieldLook.h"
#include "controls/CommandButtonFactory.h"
#include "editing/DictionaryEditor.h"
#include "editing/DictionaryPickList.h"
#include "editing/EditController.h"
#include "exchange/ExchangeController.h"
#include "gallery/GalleryController.h"
#include "importing/ImportController.h"
#include "platform/DialogService.h"
#include "resulttable/ResultTableController.h"
#include "sharing/ServerController.h"
#include "sharing/ServerForm.h"
#include "statistics/StatisticsController.h"
#include "store/collection/Collection.h"
#include "store/model/AttachmentList.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>

namespace {

// Layout figures are given in twips and turned into pixels by integer division. The browse page
// and the settings page share this rectangle, and the bottom button row sits just below it.
constexpr int Tw = AppInfo::TwipsPerPixel;
constexpr int PageLeft = 240 / Tw; // 16
constexpr int PageTop = 780 / Tw;  // 52
constexpr int PageWidth = 11610 / Tw;
constexpr int PageHeight = 7005 / Tw;

QPixmap svgPixmap(const QString& path, int size)
{
    return QIcon(path).pixmap(size, size);
}

} // namespace

MainWindow::MainWindow(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_services(services)
{
    setObjectName(QStringLiteral("frmMain"));
    // Dialogs opened through the service use this window as owner until the destructor clears it.
    m_services.dialogs->setOwner(this);
    m_collection = new Collection(this);
    m_results = new SearchResults(*m_collection, this);
    m_mode = new EditMode(this);
    m_login = new LoginState(this);
    m_windowUi.window = this;
    setMouseTracking(true);

    m_browsePage = new BrowsePage(this);
    m_browsePage->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    m_browse = m_browsePage->ui();

    // The window controls must exist before createHandlers, because the page button, the exchange
    // button and the title label are handed to the controllers.
    buildWindowControls();
    m_browse.commands.pageButton = m_windowUi.pageButton;
    m_browse.commands.exchangeButton = m_windowUi.exchangeButton;
    createHandlers();
    connectHandlers();

    setUpDragAreas();
    // The window sees key releases before its controls.
    qApp->installEventFilter(this);
    applyFixedLook();
}

// The order matters: m_admin is constructed before the attachment, editing and import controllers
// that take it by reference. The startup steps call controllers that are created earlier in this
// method.
void MainWindow::createHandlers()
{
    Collection& collection = *m_collection;
    m_itemView = new ItemViewController(m_services, collection, *m_results, *m_mode, m_browse,
                                        m_windowUi.titleLabel, this, this);
    m_search = new SearchController(m_services, collection, *m_results, *m_mode, m_browse.search,
                                    m_browse.item, m_browse.commands.searchButton, this, this);
    m_admin = new AdminController(m_services, *m_login, m_windowUi.pageButton, this);
    m_attachments = new AttachmentController(m_services, collection, *m_mode, *m_admin,
                                             m_browse.attach, m_browse.commands, this);
    m_editing = new EditController(m_services, collection, *m_results, *m_mode, *m_admin, m_browse,
                                   m_windowUi.titleLabel, this, this);
    m_pickList = new DictionaryPickList(collection, *m_mode, m_browse.item,
                                        m_browse.commands.saveButton, m_browse.page, this);
    m_exchange =
        new ExchangeController(m_services, collection, *m_results, *m_mode, m_browse, this, this);
    m_import = new ImportController(m_services, collection, *m_admin, *m_mode, this, this);
    m_statistics = new StatisticsController(m_services, collection, *m_mode, this, this);
    m_resultTable = new ResultTableController(m_services, collection, *m_mode, this, this);
    m_gallery = new GalleryController(m_services, collection, *m_mode, this, this);
    // The page controller builds the settings page only through this callback, the first time it
    // is needed.
    m_pages = new PageController(
        m_services, *m_mode, m_windowUi, m_browse, [this] { return buildSettingsPage(); }, *m_admin,
        this);
    StartupController::Steps steps;
    steps.fillSearchLists = [this](const QString& storedOrderBy) {
        m_search->fillFieldAndSortLists(storedOrderBy);
        m_search->fillCategoryLists();
    };
    steps.orderBy = [this] { return m_search->orderBy(); };
    steps.resetView = [this] { m_itemView->reset0(); };
    steps.loginAtStart = [this] { m_admin->loginAtStart(); };
    steps.search = [this] { m_search->search(); };
    steps.settingsPageLoaded = [this](const QString& dataPath) {
        m_dataPath = dataPath;
        loadSettingsPage();
    };
    // The settings page may not exist yet, so the words edit is cleared only when it does.
    steps.clearDictionaryWords = [this] {
        if (m_settings.page)
            m_settings.dictionaryWordsEdit->clear();
    };
    m_startup = new StartupController(m_services, collection, *m_mode, this, steps, this);
}

// When the settings page is shown, the tree is reloaded unless its inline name editor has the
// focus. When browsing, only the search lists are refreshed. In any other mode, such as an edit in
// progress, nothing is reloaded.
void MainWindow::categoriesChangedElsewhere()
{
    if (m_pages->settingsPageShown()) {
        // A name being typed into the tree is an editor inside it.
        const QWidget* focus = QApplication::focusWidget();
        const bool typing = focus && qobject_cast<const QLineEdit*>(focus) &&
                            m_settings.categoryTree->isAncestorOf(focus);
        if (m_tree && !typing)
            m_tree->loadTree(0);
    } else if (m_mode->isBrowsing()) {
        m_search->refreshCategoryLists();
    }
}

// The flag stops a second question while the first modal loop is still running, since a queued
// serverLost can be delivered during it. The loop ends when the user answers No or a reconnect
// succeeds, and each failure shows its reason before asking again.
void MainWindow::serverLost()
{
    if (m_askingReconnect || m_collection->isConnected())
        return;
    m_askingReconnect = true;
    Messages messages(m_services.dialogs);
    while (messages.show(QStringLiteral("与服务器的连接已断开。您仍可以浏览和检索本机上的藏品副本，"
                                        "但修改要等重新连接后才能保存。\n\n"
                                        "选择“是”现在重新连接；选择“否”稍后再说。"),
                         dlg::Icon::Exclamation, dlg::Buttons::YesNo,
                         dlg::Button::Yes) == dlg::Button::Yes) {
        StoreError error;
        if (m_collection->reconnect(&error))
            break;
        messages.show(QStringLiteral("重新连接服务器失败：") + error.description(),
                      dlg::Icon::Critical);
    }
    m_askingReconnect = false;
}

// The struct is reassigned from the new page, so the import button, which is made with the window,
// is saved first and put back. Without that, connectHandlers' button would be lost from
// m_settings.
SettingsUi MainWindow::buildSettingsPage()
{
    auto* page = new SettingsPage(this);
    page->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    page->hide();
    QAbstractButton* importButton = m_settings.importButton; // made with the window
    m_settings = page->ui();
    m_settings.importButton = importButton;
    // The page takes the place it had when it was made with the window: over
    // the browse page and under the window's own controls, and its controls
    // after the browse page's in the focus chain.
    page->stackUnder(m_windowUi.titleLabel);
    // Finds the last focusable widget of the browse page, then chains the page's focusable widgets
    // after it in their own order, so Tab moves from the browse controls into the settings
    // controls.
    QWidget* previous = nullptr;
    for (QWidget* w = m_browsePage->nextInFocusChain(); m_browsePage->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            previous = w;
    }
    QList<QWidget*> pageChain;
    for (QWidget* w = page->nextInFocusChain(); page->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            pageChain.append(w);
    }
    for (QWidget* w : std::as_const(pageChain)) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // Sends the version panel's mouse moves to eventFilter, which recolours the version label.
    m_settings.versionPanel->installEventFilter(this);
    if (DragArea::isMarked(page))
        m_drag->addArea(page);
    for (QFrame* frame : page->findChildren<QFrame*>()) {
        if (DragArea::isMarked(frame))
            m_drag->addArea(frame);
    }
    m_drag->addArea(m_settings.dictionaryHintLabel);

    Collection& collection = *m_collection;
    m_admin->attachSettingsControls(m_settings.passwordButton, m_settings.loginAtStartCheck);
    m_tree = new CategoryTreeController(m_services, collection, m_settings, this);
    m_levels = new LevelBoxController(m_services, m_settings, this);
    m_categoryEditor = new CategoryEditor(m_services, collection, m_settings, this);
    m_dictionary = new DictionaryEditor(m_services, collection, m_settings, this);
    // The panel's databaseChanged reloads the tree and the dictionary, and its
    // leaveSettingsRequested switches the page.
    m_databasePanel = new DatabasePanel(m_services, collection, m_settings, this, this);
    connect(m_categoryEditor, &CategoryEditor::treeReloadRequested, m_tree,
            &CategoryTreeController::loadTree);
    connect(m_databasePanel, &DatabasePanel::databaseChanged, this, [this] {
        m_tree->loadTree(0);
        m_dictionary->reload();
    });
    connect(m_databasePanel, &DatabasePanel::leaveSettingsRequested, m_pages,
            &PageController::switchPage);
    // Fills the new page at once with the data path kept from the last settingsPageLoaded step.
    loadSettingsPage();
    return m_settings;
}

// Does nothing before the settings page exists; buildSettingsPage calls it again once the page is
// made.
void MainWindow::loadSettingsPage()
{
    if (!m_settings.page)
        return;
    m_settings.databasePathEdit->setText(m_dataPath);
    m_settings.dictionaryWordsEdit->clear();
    m_settings.versionLabel->setText(AppInfo::versionText());
    QListWidget* fields = m_settings.dictionaryFieldList;
    fields->clear();
    fields->addItems(FieldTable::dictionaryFieldNames());
}

void MainWindow::connectHandlers()
{
    // On a server its roles decide who may write, not the local password.
    connect(m_collection, &Collection::opened, m_admin,
            [this] { m_admin->setServerRoles(m_collection->isShared()); });
    // Queued so that the question runs from the event loop, after the collection's emitting call
    // has returned, and not inside it.
    connect(m_collection, &Collection::serverLost, this, &MainWindow::serverLost,
            Qt::QueuedConnection);
    // Another cataloguer's categories: the tree and the lists show them,
    // unless the user is in the middle of an edit.
    connect(m_collection, &Collection::categoriesChangedElsewhere, this,
            &MainWindow::categoriesChangedElsewhere, Qt::QueuedConnection);
    connect(m_mode, &EditMode::changed, this, &MainWindow::updateCommands);
    connect(m_results, &SearchResults::resultsChanged, this, &MainWindow::updateCommands);
    connect(m_results, &SearchResults::currentChanged, this, &MainWindow::updateCommands);
    // The attachment list follows the current item's fj text each time the current result changes.
    connect(m_results, &SearchResults::currentChanged, m_attachments,
            [this] { m_attachments->listPics(m_results->current().fj); });

    connect(m_search, &SearchController::viewResetRequested, m_itemView,
            &ItemViewController::reset0);
    connect(m_itemView, &ItemViewController::viewCleared, m_attachments,
            &AttachmentController::clear);
    // The page and its tree are made before this is heard.
    connect(m_pages, &PageController::settingsPageOpened, this, [this] { m_tree->loadTree(0); });
    connect(m_pages, &PageController::browsePageRequested, m_startup,
            &StartupController::formReLoad);
    connect(m_pages, &PageController::closeRequested, m_startup, &StartupController::requestClose);
    connect(m_startup, &StartupController::programEnded, this, &MainWindow::programEnded);
    connect(m_editing, &EditController::entryRequested, m_search, &SearchController::selectEntry);
    connect(m_editing, &EditController::itemRequested, m_search, &SearchController::gotoId);
    // The collection stays open: what an add changed reaches the lists through its signals.
    connect(m_editing, &EditController::reloadRequested, m_startup, &StartupController::refresh);
    connect(m_editing, &EditController::settingsPageRequested, m_pages,
            &PageController::switchPage);
    connect(m_editing, &EditController::dictionaryRequested, m_pickList,
            &DictionaryPickList::showListdw);
    m_exchange->menu()->addSeparator();
    m_exchange->menu()->addAction(m_import->action());
    m_exchange->menu()->addAction(m_statistics->action());
    connect(m_results, &SearchResults::resultsChanged, m_statistics,
            [this] { m_statistics->setCurrentCriteria(m_results->criteria()); });
    m_exchange->menu()->addAction(m_resultTable->action());
    connect(m_results, &SearchResults::resultsChanged, m_resultTable, [this] {
        m_resultTable->setCurrentResult(m_results->isShown(), m_results->criteria(),
                                        m_results->count());
    });
    connect(m_results, &SearchResults::currentChanged, m_resultTable,
            [this] { m_resultTable->setCurrentItem(m_results->current().id); });
    connect(m_resultTable, &ResultTableController::itemChosen, this, &MainWindow::showChosenItem);
    connect(m_resultTable, &ResultTableController::exportRequested, m_exchange,
            &ExchangeController::exportItems);
    m_exchange->menu()->addAction(m_gallery->action());
    connect(m_results, &SearchResults::resultsChanged, m_gallery,
            [this] { m_gallery->setCurrentCriteria(m_results->criteria()); });
    connect(m_gallery, &GalleryController::itemChosen, this, &MainWindow::showChosenItem);
    connect(m_settings.importButton, &QAbstractButton::clicked, m_import, &ImportController::start);
    // The server window is made on first use.
    connect(m_serverButton, &QAbstractButton::clicked, this, [this] {
        if (!m_serverController) {
            auto* form = new ServerForm(this);
            m_serverController = new ServerController(m_services, *m_collection, form, this);
            connect(m_serverController, &ServerController::openRequested, m_startup,
                    &StartupController::openShared, Qt::QueuedConnection);
        }
        m_serverController->open();
    });
    // The tree reads the categories only when asked; leaving the page reloads the rest.
    connect(m_import, &ImportController::imported, this, [this](qint64 categoriesMade) {
        if (categoriesMade == 0)
            return;
        if (m_pages->settingsPageShown())
            m_tree->loadTree(0);
        else
            m_search->refreshCategoryLists();
    });
    connect(m_windowUi.closeImage, &TitleBarImage::clicked, m_startup,
            &StartupController::requestClose);
    connect(m_windowUi.minimiseImage, &TitleBarImage::clicked, m_startup,
            &StartupController::minimise);
}

void MainWindow::showChosenItem(qint64 id)
{
    // Never moves away from an item being added or modified.
    if (!m_mode->isBrowsing())
        return;
    StoreError error;
    if (!m_results->showItem(id, &error))
        qCWarning(lcApp) << "the chosen item could not be shown:" << error.description();
}

// Commands are recalculated from the edit mode, whether a result is shown and whether its fj list
// parses to any attachments.
void MainWindow::updateCommands()
{
    const bool shown = m_results->isShown();
    const bool attachments = shown && !AttachmentList::parse(m_results->current().fj).isEmpty();
    CommandState::apply(m_browse.commands, m_mode->kind(), shown, attachments);
}

// The order of these steps matters. The application filter is removed first, so that no events
// reach a window being destroyed. The collection is closed while its listeners still exist, and
// the mode and results are disconnected so that their signals during teardown do not call
// updateCommands.
MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // Its readers hear of the close while the window and its handlers still stand.
    m_collection->close();
    disconnect(m_mode, nullptr, this, nullptr);
    disconnect(m_results, nullptr, this, nullptr);
    m_services.dialogs->setOwner(nullptr);
}

void MainWindow::buildWindowControls()
{
    WindowUi& w = m_windowUi;
    w.titleBar = new QWidget(this);
    w.titleBar->setObjectName(QStringLiteral("IMBar"));
    w.titleBar->setMouseTracking(true);
    w.titleBar->installEventFilter(this);

    w.titleLabel = new QLabel(QStringLiteral("=== 查看藏品数据资料 ==="), this);
    w.titleLabel->setObjectName(QStringLiteral("Label11"));
    w.titleLabel->setAlignment(Qt::AlignCenter);
    w.titleLabel->setGeometry(PageLeft + 200, 32, PageWidth - 400, 19);
    QFont titleFont = w.titleLabel->font();
    titleFont.setBold(true);
    w.titleLabel->setFont(titleFont);

    // The bottom row starts two pixels below the page rectangle. The import button and the
    // exchange button both sit at PageLeft + 286, and eventFilter shows one or the other.
    const int buttonsTop = PageTop + PageHeight + 2;
    w.pageButton = CommandButtonFactory::create(QStringLiteral("XPButton9"), this);
    w.pageButton->setGeometry(PageLeft, buttonsTop, 100, 24);
    w.helpButton = CommandButtonFactory::create(QStringLiteral("XPButton10"), this);
    w.helpButton->setGeometry(PageLeft + 104, buttonsTop, 72, 24);
    w.forumButton = CommandButtonFactory::create(QStringLiteral("XPButton11"), this);
    w.forumButton->setGeometry(PageLeft + 180, buttonsTop, 72, 24);
    w.homePageImage = new ClickLabel(QString(), this);
    w.homePageImage->setObjectName(QStringLiteral("Image3"));
    w.homePageImage->setToolTip(QStringLiteral("软件官方主页"));
    w.homePageImage->setPixmap(svgPixmap(QStringLiteral(":/icons/home.svg"), 20));
    w.homePageImage->setGeometry(PageLeft + 258, buttonsTop + 2, 20, 20);
    // The settings page is full; its import button takes the free end of this
    // row. It is made with the window, which the page is not.
    m_settings.importButton = CommandButtonFactory::create(QStringLiteral("ImportButton"), this);
    m_settings.importButton->setGeometry(PageLeft + 286, buttonsTop, 100, 24);
    m_settings.importButton->hide();
    m_serverButton = CommandButtonFactory::create(QStringLiteral("ServerButton"), this);
    m_serverButton->setGeometry(PageLeft + 390, buttonsTop, 110, 24);
    m_serverButton->hide();
    // The browse page's data commands take the same free place.
    w.exchangeButton = CommandButtonFactory::create(QStringLiteral("ExchangeButton"), this);
    w.exchangeButton->setGeometry(PageLeft + 286, buttonsTop, 100, 24);

    w.minimiseImage = new TitleBarImage(
        QStringLiteral("Immin"), svgPixmap(QStringLiteral(":/icons/min-hover.svg"), 18),
        svgPixmap(QStringLiteral(":/icons/min-pressed.svg"), 18), this);
    w.closeImage = new TitleBarImage(
        QStringLiteral("Imclose"), svgPixmap(QStringLiteral(":/icons/close-hover.svg"), 18),
        svgPixmap(QStringLiteral(":/icons/close-pressed.svg"), 18), this);
    w.minimiseImage->setToolTip(QStringLiteral("最小化"));
    w.closeImage->setToolTip(QStringLiteral("关闭"));

    w.noticeLabel = new ClickLabel(QStringLiteral("岫澜收藏 · 用心珍藏每一件藏品"), this);
    w.noticeLabel->setObjectName(QStringLiteral("LbBR"));
    w.noticeLabel->adjustSize();
    FieldLook::setTextColor(w.noticeLabel, Qt::white);
}

// The window itself, its title bar, every QFrame marked with DragArea and the attachment preview
// all move the window when dragged.
void MainWindow::setUpDragAreas()
{
    m_drag = new DragMover(this);
    m_drag->addArea(this);
    m_drag->addArea(m_windowUi.titleBar);
    for (QFrame* frame : findChildren<QFrame*>()) {
        if (DragArea::isMarked(frame))
            m_drag->addArea(frame);
    }
    m_drag->addArea(m_browse.attach.previewImage);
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
    if (m_settings.page)
        m_settings.page->hide();
}

QSize MainWindow::availableScreenSize() const
{
    // Falls back to the primary screen, and to 1024 by 768 when there is no screen at all.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : QSize(1024, 768);
}

// The stored position, in twips, becomes pixels clamped at zero, and it is then pulled back so
// that the right and bottom edges stay on the screen. With a 1024-pixel wide screen, an 800-pixel
// wide window and x of 400, x becomes 224.
void MainWindow::placeAndShow()
{
    // A window stored outside the screen comes back fully onto it.
    const QSize screen = availableScreenSize();
    int x = qMax(0, m_storedPosition.x() / Tw);
    int y = qMax(0, m_storedPosition.y() / Tw);
    if (screen.width() - width() < x)
        x = screen.width() - width();
    if (screen.height() - height() < y)
        y = screen.height() - height();
    move(x, y);
    show();
}

// Two rectangles, each inset by five pixels on one axis, cover everything but the corners, and
// four ellipses of different sizes round the corners. The result is clipped to the window
// rectangle, since some ellipses reach beyond it.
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
    return region & QRegion(0, 0, w, h);
}

void MainWindow::formShape()
{
    // No mask is set on the offscreen platform, but the window is still repainted.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(outline(width(), height()));
    update();
}

bool MainWindow::start()
{
    return m_startup->start();
}

// The title bar stops short of the minimise and close images and is lowered beneath them, so the
// images keep their own hover and click handling.
void MainWindow::layOut()
{
    const int w = width();
    const int h = height();
    WindowUi& ui = m_windowUi;
    ui.noticeLabel->move(w - ui.noticeLabel->width() - 120 / Tw,
                         h - ui.noticeLabel->height() - 75 / Tw);
    ui.titleBar->setGeometry(0, 0, w - 675 / Tw, 29);
    ui.titleBar->lower();
    ui.minimiseImage->setGeometry(w - 630 / Tw, 75 / Tw, 18, 18);
    ui.closeImage->setGeometry(w - 315 / Tw, 75 / Tw, 18, 18);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
    formShape();
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SkinPainter::paint(p, size(), windowTitle());
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_windowUi.closeImage->clearHover();
    m_windowUi.minimiseImage->clearHover();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // ShowToParent and HideToParent of the settings page switch the bottom row: import and server
    // buttons while the page is shown, the exchange button otherwise.
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched == m_settings.page) {
            m_settings.importButton->setHidden(m_settings.page->isHidden());
            m_serverButton->setHidden(m_settings.page->isHidden());
            m_windowUi.exchangeButton->setHidden(!m_settings.page->isHidden());
        }
        break;
    // A function key is consumed at press time when it belongs to this visible window, and the
    // page controller acts on its release.
    case QEvent::KeyPress: {
        // The window sees its function keys before any control does.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && isVisible() &&
            PageController::isFunctionKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    }
    // The page controller gets the release first, and the dictionary pick list gets it only if the
    // page controller does not take it.
    case QEvent::KeyRelease: {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget && widget->window() == this && isVisible() &&
            (m_pages->keyReleased(key) || m_pickList->keyReleased(key)))
            return true;
        break;
    }
    case QEvent::MouseMove:
        if (watched == m_windowUi.titleBar) {
            m_windowUi.closeImage->clearHover();
            m_windowUi.minimiseImage->clearHover();
        } else if (watched == m_settings.versionPanel) {
            FieldLook::setTextColor(m_settings.versionLabel, palette().color(QPalette::ButtonText));
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The startup controller unloads before the close is accepted.
void MainWindow::closeEvent(QCloseEvent* event)
{
    m_startup->unload();
    event->accept();
}
