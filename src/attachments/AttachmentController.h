#pragma once

#include <QObject>

struct MainContext;

// The attachment list of the item on show.
class AttachmentController : public QObject {
    Q_OBJECT
public:
    AttachmentController(MainContext& ctx, QObject* parent);

    // Entries of an fj list: the non-empty pieces between "|".
    static QStringList entries(const QString& fj);

    // Empties the list and the preview, disables the attachment steps.
    void clear();
    // Fills List1 from FjText and selects the last entry.
    void listPics();

private:
    MainContext& m_ctx;
};
