#include "controls/CommandButtonFactory.h"

#include "controls/ButtonForm.h"
#include "controls/XPButton.h"

// The resources live in a static library; nothing else pulls them in.
static void initButtonResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

const ButtonForm& mainForm()
{
    static const ButtonForm form = [] {
        initButtonResources();
        return ButtonForm::fromFile(QStringLiteral(":/forms/frmMain.buttons"));
    }();
    return form;
}

} // namespace

namespace CommandButtonFactory {

QAbstractButton* create(const QString& objectName, QWidget* parent)
{
    const ButtonForm& form = mainForm();
    // A button the form does not list gets the form's common look ("*").
    const PropertyBag values =
        form.values(form.contains(objectName) ? objectName : QStringLiteral("*"));
    auto* button = new XPButton(parent);
    button->setObjectName(objectName);
    button->load(values);
    button->setToolTip(values.readString(QStringLiteral("ToolTip")));
    return button;
}

} // namespace CommandButtonFactory
