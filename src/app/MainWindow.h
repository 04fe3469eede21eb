#pragma once

#include "common/BrowseUi.h"
#include "common/SettingsUi.h"
#include "common/WindowUi.h"
#include "platform/Services.h"

#include <QWidget>

class AdminController;
class AttachmentController;
class Collection;
class EditMode;
class LoginState;
class SearchResults;
class BrowsePage;
class CategoryEditor;
class CategoryTreeController;
class DatabasePanel;
class DictionaryEditor;
class DictionaryPickList;
class DragMover;
class EditController;
class ExchangeController;
class ImportController;
class ServerController;
class ItemViewController;
class LevelBoxController;
class PageController;
class ResultTableController;
class SearchController;
class StartupController;
class StatisticsController;
class GalleryController;

// The frameless main window with its two pages.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up sequence; false when the program is to end.
    bool start();

    // The owners of the window's state.
    Collection& collection() const { return *m_collection; }
    SearchResults& results() const { return *m_results; }
    EditMode& mode() const { return *m_mode; }
    LoginState& login() const { return *m_login; }
    const Services& services() const { return m_services; }

    // The handlers, for the tests and benchmarks that drive them directly.
    // Those of the settings page (tree, levelBoxes, categoryEditor,
    // dictionary, databasePanel) are null until the page is first opened.
    StartupController* startup() const { return m_startup; }
    SearchController* search() const { return m_search; }
    ItemViewController* itemView() const { return m_itemView; }
    AttachmentController* attachments() const { return m_attachments; }
    AdminController* admin() const { return m_admin; }
    PageController* pages() const { return m_pages; }
    CategoryTreeController* tree() const { return m_tree; }
    LevelBoxController* levelBoxes() const { return m_levels; }
    CategoryEditor* categoryEditor() const { return m_categoryEditor; }
    EditController* editing() const { return m_editing; }
    DictionaryPickList* pickList() const { return m_pickList; }
    DictionaryEditor* dictionary() const { return m_dictionary; }
    DatabasePanel* databasePanel() const { return m_databasePanel; }
    ExchangeController* exchange() const { return m_exchange; }
    ImportController* importer() const { return m_import; }
    StatisticsController* statistics() const { return m_statistics; }
    ResultTableController* resultTable() const { return m_resultTable; }
    GalleryController* gallery() const { return m_gallery; }
    const DragMover* dragMover() const { return m_drag; }

    // Used by the start-up sequence.
    void applyFixedLook();
    void showBrowsePage();
    QSize availableScreenSize() const;
    // The position kept for the window (frmMainX/Y, in twips).
    QPoint storedPosition() const { return m_storedPosition; }
    void setStoredPosition(const QPoint& twips) { m_storedPosition = twips; }
    // Places the window at its stored position, brought back onto the screen, and shows it.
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
    // The server went away: offers to connect again (the copy stays readable).
    void serverLost();
    void categoriesChangedElsewhere();
    void setUpDragAreas();
    void layOut();
    void formShape();

    void createHandlers();
    void connectHandlers();
    // The settings page and its handlers, made when the page is first opened.
    SettingsUi buildSettingsPage();
    // What the start-up shows on the settings page, where it is built.
    void loadSettingsPage();
    // The command buttons follow the mode and the result on show.
    void updateCommands();
    // An item chosen in the result table or the gallery, shown in place.
    void showChosenItem(qint64 id);

    Services m_services;
    Collection* m_collection = nullptr;
    bool m_askingReconnect = false;
    SearchResults* m_results = nullptr;
    EditMode* m_mode = nullptr;
    LoginState* m_login = nullptr;
    QPoint m_storedPosition;
    WindowUi m_windowUi;
    BrowseUi m_browse;
    SettingsUi m_settings; // its import button only, until the page is first opened
    QString m_dataPath;    // the collection the settings page shows

    StartupController* m_startup = nullptr;
    SearchController* m_search = nullptr;
    ItemViewController* m_itemView = nullptr;
    AttachmentController* m_attachments = nullptr;
    AdminController* m_admin = nullptr;
    PageController* m_pages = nullptr;
    CategoryTreeController* m_tree = nullptr;
    LevelBoxController* m_levels = nullptr;
    CategoryEditor* m_categoryEditor = nullptr;
    EditController* m_editing = nullptr;
    DictionaryPickList* m_pickList = nullptr;
    DictionaryEditor* m_dictionary = nullptr;
    DatabasePanel* m_databasePanel = nullptr;
    ExchangeController* m_exchange = nullptr;
    ImportController* m_import = nullptr;
    QAbstractButton* m_serverButton = nullptr; // beside the import button, with the settings page
    ServerController* m_serverController = nullptr;
    StatisticsController* m_statistics = nullptr;
    ResultTableController* m_resultTable = nullptr;
    GalleryController* m_gallery = nullptr;
    BrowsePage* m_browsePage = nullptr;
    DragMover* m_drag = nullptr;
};
