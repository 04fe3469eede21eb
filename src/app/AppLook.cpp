/*
 * Sets the application-wide appearance: it registers the resources and picks the Fusion style. It
 * sets a 9-point font that prefers two CJK families and makes Chinese (China) the default locale,
 * with Qt's base translations when they load.
 */
#include "app/AppLook.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

static void initResources()
{
    // The resources live in the core library, a static one.
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(resources);
}

namespace AppLook {

void apply(QApplication& app)
{
    initResources();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font = app.font();
    // Simplified Chinese glyphs whatever the locale.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    app.setFont(font);
    // The translator is parented to the app, so it lives as long as the app; when loading fails it
    // is simply not installed.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

} // namespace AppLook
