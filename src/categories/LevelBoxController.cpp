/*
 * Keeps the level choices and name boxes of the add panel consistent. Choosing a level first
 * checks that the boxes above it name a parent, meaning they hold text and a tag other than "0".
 * It then clears the chosen box and those below it, and opens only the chosen one. Typed text is
 * stripped of refused characters, and a box still showing its neutral text is cleared when it
 * takes focus.
 */
#include "categories/LevelBoxController.h"

#include "categories/CategoryTreeController.h"
#include "common/AppInfo.h"
#include "common/FieldLook.h"
#include "platform/Services.h"

#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

LevelBoxController::LevelBoxController(const Services& services, const SettingsUi& page,
                                       QObject* parent)
    : QObject(parent), m_page(page), m_messages(services.dialogs)
{
    for (int n = 1; n <= 3; ++n) {
        connect(m_page.levelOptions[n], &QRadioButton::clicked, this,
                [this, n] { onOptionClicked(n); });
        connect(m_page.levelNameEdits[n], &QLineEdit::textChanged, this,
                [this, n] { onTextChanged(n); });
        m_page.levelNameEdits[n]->installEventFilter(this);
    }
}

int LevelBoxController::chosenLevel(const SettingsUi& page)
{
    for (int n = 1; n <= 3; ++n)
        if (page.levelOptions[n]->isChecked())
            return n;
    return 0;
}

void LevelBoxController::onOptionClicked(int level)
{
    QRadioButton* option = m_page.levelOptions[level];
    // A click on the chosen level keeps it chosen and the typed name with it.
    if (!option->isChecked()) {
        option->setChecked(true);
        return;
    }
    // Only the clicked level stays chosen.
    for (int n = 1; n <= 3; ++n)
        if (n != level)
            m_page.levelOptions[n]->setChecked(false);
    chooseLevel(level);
}

void LevelBoxController::chooseLevel(int level)
{
    auto box = [this](int n) { return m_page.levelNameEdits[n]; };
    auto empty = [&box](int n) {
        box(n)->setText(QString());
        box(n)->setProperty("tag", QStringLiteral("0"));
    };
    auto noParent = [&box](int n) {
        return box(n)->text().isEmpty() || box(n)->property("tag").toString() == QLatin1String("0");
    };
    for (int n = 1; n <= 3; ++n) {
        // All boxes are closed first, so a refused choice leaves all three closed.
        box(n)->setEnabled(false);
        FieldLook::setBase(box(n), AppInfo::fieldColor());
    }
    // Example: on a neutral page box 1's tag is "0", so level 2 is refused. After a level-2 node
    // is clicked, boxes 1 and 2 hold names and ids, so level 3 passes.
    if ((level == 2 && noParent(1)) || (level == 3 && (noParent(1) || noParent(2)))) {
        m_messages.show(QStringLiteral("请在分类结构树状图中选择上级分类！"),
                        dlg::Icon::Exclamation);
        m_page.levelOptions[level]->setChecked(false);
        m_page.categoryTree->setFocus();
        return;
    }
    // Boxes above the level keep the parent's name and tag: choosing level 2 after clicking a
    // level-3 node clears boxes 2 and 3 and keeps box 1.
    for (int n = level; n <= 3; ++n)
        empty(n);
    box(level)->setEnabled(true);
    FieldLook::setBase(box(level), QColor(255, 255, 255));
    box(level)->setFocus();
}

void LevelBoxController::onTextChanged(int level)
{
    QLineEdit* box = m_page.levelNameEdits[level];
    // Each removal changes the text, which runs these rules on the cleaned
    // text before this run shows its own message.
    for (const QChar refused : {QChar(u'\''), QChar(u'"'), QChar(u'*')}) {
        if (box->text().contains(refused)) {
            box->setText(QString(box->text()).remove(refused));
            m_messages.show(QStringLiteral("不允许的字符“%1”！").arg(refused),
                            dlg::Icon::Exclamation);
        }
    }
    // A box emptied by hand no longer counts as a parent.
    if (box->text().isEmpty())
        box->setProperty("tag", QStringLiteral("0"));
}

bool LevelBoxController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int n = 1; n <= 3; ++n) {
            QLineEdit* box = m_page.levelNameEdits[n];
            // Only the neutral text is cleared, so a name filled in from a node stays.
            if (watched == box && box->text() == CategoryTreeController::neutralText(n)) {
                box->setText(QString());
                box->setProperty("tag", QStringLiteral("0"));
            }
        }
    }
    // The base result lets the focus event go on to the box.
    return QObject::eventFilter(watched, event);
}
