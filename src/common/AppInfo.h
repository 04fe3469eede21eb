/*
 * Title, version line, window size and colours used across the program.
 */
#pragma once

#include <QColor>
#include <QString>

// Program-wide names and measures.
namespace AppInfo {

inline QString title()
{
    return QStringLiteral("岫澜收藏品管理系统");
}

// The title, a blank and major.minor.revision.
inline QString versionText()
{
    // The three numbers come from XIULAN_VERSION_* macros defined at build time.
    return QStringLiteral("%1 %2.%3.%4")
        .arg(title())
        .arg(XIULAN_VERSION_MAJOR)
        .arg(XIULAN_VERSION_MINOR)
        .arg(XIULAN_VERSION_PATCH);
}

// Twips become pixels by integer division, so 8790 / 15 rounds down to 586.
constexpr int TwipsPerPixel = 15;
constexpr int WindowWidthTwips = 12000;
constexpr int WindowHeightTwips = 8790;
constexpr int WindowWidth = WindowWidthTwips / TwipsPerPixel;   // 800
constexpr int WindowHeight = WindowHeightTwips / TwipsPerPixel; // 586

inline QColor windowColor()
{
    return QColor(228, 218, 198);
}
inline QColor fieldColor()
{
    return QColor(255, 251, 239);
}
inline QColor titleBlue()
{
    return QColor(0, 0, 128);
}

} // namespace AppInfo
