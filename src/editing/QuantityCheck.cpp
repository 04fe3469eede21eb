/*
 * Checks the quantity box in two stages. liveSteps turns typed text into an ordered list of
 * refusals, stripping dots, then minus signs, then cutting to eight characters, each step carrying
 * the text left so far. toQuantity converts the final text into a number from 0 to MaxQuantity.
 */
#include "editing/QuantityCheck.h"

#include "common/NumberText.h"
#include "store/model/FieldTable.h"

namespace QuantityCheck {

QList<Step> liveSteps(const QString& typed)
{
    QList<Step> steps;
    // An empty box yields no refusal, so clearing the field is always allowed.
    if (typed.isEmpty())
        return steps;
    if (!NumberText::isNumber(typed)) {
        steps.append({QStringLiteral("藏品数量只允许输入数字！"), QString()});
        return steps;
    }
    QString text = typed;
    if (text.contains(QLatin1Char('.'))) {
        text.remove(QLatin1Char('.'));
        steps.append({QStringLiteral("藏品数量只允许输入整数！"), text});
    }
    if (text.contains(QLatin1Char('-'))) {
        text.remove(QLatin1Char('-'));
        steps.append({QStringLiteral("藏品数量只允许输入正整数！"), text});
    }
    // Nine or more characters are cut to the first eight, for example "123456789" becomes
    // "12345678".
    if (text.size() >= 9) {
        text = text.left(8);
        steps.append({QStringLiteral("藏品数量最多允许输入8位数字！"), text});
    }
    return steps;
}

bool toQuantity(const QString& text, qint32* out, QString* description)
{
    qint32 value = 0;
    QString reason;
    if (!NumberText::toWhole(text, &value, &reason)) {
        if (description)
            *description = reason;
        return false;
    }
    // The description is cleared so the caller can tell a range refusal, with no text, from a
    // conversion failure, which carries its reason.
    if (value < 0 || value > FieldTable::MaxQuantity) {
        if (description)
            description->clear();
        return false;
    }
    *out = value;
    return true;
}

} // namespace QuantityCheck
