/*
 * Decides whether a text is a port number and prepares a line edit to take one. The edit's limits
 * only keep out non-digits and longer texts, so 0 and 99999 can still be typed and IsPortText has
 * to reject them.
 */
#include "ui/PortEdit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {

constexpr int kHighestPort = 65535;
constexpr int kDigits = 5;
// The frame and the text margins of a flat edit, both sides together.
constexpr int kEditMargins = 12;

} // namespace

bool IsPortText(const QString& text) {
    if (text.isEmpty() || text.size() > kDigits) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    // Five digits at most reach this line, so toInt cannot overflow: "00119" becomes 119 and
    // passes, "99999" fails the range.
    const int port = text.toInt();
    return port >= 1 && port <= kHighestPort;
}

int SetUpPortEdit(QLineEdit& edit) {
    // The edit is the validator's parent and deletes it.
    edit.setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kDigits)), &edit));
    edit.setMaxLength(kDigits);
    edit.setToolTip(QStringLiteral("A port from 1 to 65535"));
    const int width = std::max(
        edit.width(), edit.fontMetrics().horizontalAdvance(QStringLiteral("99999")) + kEditMargins);
    edit.resize(width, edit.height());
    return width;
}
