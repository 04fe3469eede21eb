#include "controls/CommandButtonFactory.h"

#include <QHash>
#include <QPushButton>

namespace {

struct ButtonText {
    const char* caption;
    const char* tip;
};

const QHash<QString, ButtonText>& texts()
{
    static const QHash<QString, ButtonText> table = {
        {QStringLiteral("XPButton1"), {"上一个", "查看[上一个检索结果记录号]藏品数据"}},
        {QStringLiteral("XPButton2"), {"转到", "查看[指定当前检索结果记录号]藏品数据"}},
        {QStringLiteral("XPButton3"), {"下一个", "查看[下一个检索结果记录号]藏品数据"}},
        {QStringLiteral("XPButton4"), {"添加", "添加新的藏品数据"}},
        {QStringLiteral("XPButton5"), {"修改", "修改当前藏品数据"}},
        {QStringLiteral("XPButton6"), {"删除", "删除当前藏品数据"}},
        {QStringLiteral("XPButton7"), {"保存", "保存添加或修改的藏品数据"}},
        {QStringLiteral("XPButton8"), {"取消", "取消添加或修改的藏品数据"}},
        {QStringLiteral("XPButton9"), {"系统管理", "系统设置与管理"}},
        {QStringLiteral("XPButton10"), {"帮助", "打开帮助文件"}},
        {QStringLiteral("XPButton11"), {"论坛", "岫澜收藏论坛"}},
        {QStringLiteral("XPButton77"), {"", "上一个附件"}},
        {QStringLiteral("XPButton88"), {"", "下一个附件"}},
        {QStringLiteral("XPButton99"), {"确定查看", "确定查看"}},
    };
    return table;
}

} // namespace

namespace CommandButtonFactory {

QAbstractButton* create(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    const auto it = texts().constFind(objectName);
    if (it != texts().constEnd()) {
        button->setText(QString::fromUtf8(it->caption));
        button->setToolTip(QString::fromUtf8(it->tip));
    }
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace CommandButtonFactory
