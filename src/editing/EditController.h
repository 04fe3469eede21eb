#pragma once

#include "common/BrowseUi.h"

#include <QObject>

class AccessGate;
struct MainState;
struct Services;

// The item commands add, modify, cancel, save and delete. Each passes the
// administrator gate inside its handler.
class EditController : public QObject {
    Q_OBJECT
public:
    EditController(const Services& services, MainState& state, AccessGate& gate,
                   const BrowseUi& page, QObject* parent);

    void add();
    void modify();
    void cancel();
    void save();
    void remove();

private:
    const Services& m_services;
    MainState& m_state;
    AccessGate& m_gate;
    BrowseUi m_page;
};
