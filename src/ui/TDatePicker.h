#pragma once

#include <QDateEdit>

// A date field with a calendar that also takes a date typed as a whole:
// select the text, type "2000/2/26" (in the desktop's short date order) and
// the field holds that day. A plain date edit only lets each part be typed
// over on its own, and refuses the first digit of a date typed over all of
// its text. The year always shows four digits, so a typed year never lands
// in the wrong century.
class TDatePicker : public QDateEdit {
    Q_OBJECT

  public:
    explicit TDatePicker(const QDate& date, QWidget* parent = nullptr);

    // The date text means, in this field's order; invalid when it means none.
    QDate ParseDate(const QString& text) const;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void focusOutEvent(QFocusEvent* event) override;
};
