#pragma once

#include <QList>
#include <QString>

// The quantity box: the rules applied while it is typed into, and the
// conversion at save time.
namespace QuantityCheck {

// One refusal of the live check: the message shown and the text left after it.
struct Step {
    QString message;
    QString text;
};

// The refusals for a changed text, in order; none for an acceptable text.
// Each step works on the text as the previous one left it.
QList<Step> liveSteps(const QString& text);

// The quantity to store. False when it is none: *description then holds the
// conversion's reason, or the empty text for a number outside 0 to 99999999.
bool toQuantity(const QString& text, qint32* out, QString* description);

} // namespace QuantityCheck
