#include "ui/TDatePicker.h"

#include <QLineEdit>
#include <QLocale>

namespace {

// The desktop's short date, with the year in four digits.
QString FourDigitYearFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

} // namespace

TDatePicker::TDatePicker(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    setDisplayFormat(FourDigitYearFormat());
    setCalendarPopup(true);
}

QDate TDatePicker::ParseDate(const QString& text) const {
    QString format = displayFormat();
    QDate date = QLocale().toDate(text.trimmed(), format);
    if (!date.isValid()) {
        // "6.2.2000" as well as "06.02.2000".
        format.replace(QStringLiteral("dd"), QStringLiteral("d"));
        format.replace(QStringLiteral("MM"), QStringLiteral("M"));
        date = QLocale().toDate(text.trimmed(), format);
    }
    return date;
}

QValidator::State TDatePicker::validate(QString& input, int& /*pos*/) const {
    if (ParseDate(input).isValid()) {
        return QValidator::Acceptable;
    }
    // On the way to a date: digits, month names and the format's
    // separators, no longer than a whole date.
    const QString format = displayFormat();
    for (const QChar c : input) {
        if (!c.isLetterOrNumber() && !c.isSpace() && !format.contains(c)) {
            return QValidator::Invalid;
        }
    }
    return input.size() <= format.size() + 12 ? QValidator::Intermediate : QValidator::Invalid;
}

QDateTime TDatePicker::dateTimeFromText(const QString& text) const {
    const QDate date = ParseDate(text);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateEdit::dateTimeFromText(text);
}

void TDatePicker::focusOutEvent(QFocusEvent* event) {
    QDateEdit::focusOutEvent(event);
    // Leaving an unfinished date shows the date the field holds.
    if (!ParseDate(text()).isValid()) {
        lineEdit()->setText(QLocale().toString(date(), displayFormat()));
    }
}

void TDatePicker::fixup(QString& input) const {
    // An unfinished date left behind shows the date the field still holds.
    if (!ParseDate(input).isValid()) {
        input = QLocale().toString(date(), displayFormat());
    }
}
