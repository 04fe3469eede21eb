#pragma once

#include <QObject>

struct MainContext;

// The item commands add, modify, cancel, save and delete. Each passes the
// administrator gate inside its handler.
class EditController : public QObject {
    Q_OBJECT
public:
    EditController(MainContext& ctx, QObject* parent);

    void add();
    void modify();
    void cancel();
    void save();
    void remove();

private:
    MainContext& m_ctx;
};
