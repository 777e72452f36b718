#include "util/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

QDate BaseDate() {
    return QDate(1899, 12, 30);
}

// Values past 31 December 9999 (or not numbers at all) name no date; they
// are shown as nothing rather than converted with undefined results.
bool IsShowable(TDateTime value) {
    return std::isfinite(value) && std::fabs(value) < 2958466;
}

// Days before the base date keep the time of day as a positive fraction
// counted away from zero: -1.25 is 29 December 1899, 06:00.
TDateTime Combine(int64_t days, int64_t msecOfDay) {
    const double fraction = static_cast<double>(msecOfDay) / kMSecsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

struct cSplit {
    QDate date;
    QTime time;
};

cSplit Split(TDateTime value) {
    int64_t days = static_cast<int64_t>(std::trunc(value));
    int64_t msec = std::llround(std::fabs(value - static_cast<double>(days)) * kMSecsPerDay);
    if (msec >= kMSecsPerDay) { // rounding reached the next midnight
        msec -= kMSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    return {BaseDate().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msec))};
}

// The locale's long time format without its time-zone field: the values
// carry no zone, and "3:04:05 PM UTC" would claim one.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    return result.simplified();
}

} // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& out) {
    if (year < 1 || year > 9999)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const int64_t msec = (hour * 3600 + minute * 60 + second) * int64_t{1000};
    out = Combine(BaseDate().daysTo(date), msec);
    return true;
}

namespace {

// The locale's formats, looked up once per thread and again only when the
// default locale changes: a fetch formats one date per row, and looking the
// formats up each time costs more than the formatting itself.
struct cDisplayFormats {
    QLocale locale;
    QString date;
    QString time;
};

const cDisplayFormats& DisplayFormats() {
    thread_local cDisplayFormats formats{QLocale(QLocale::C), {}, {}};
    thread_local bool filled = false;
    const QLocale current;
    if (!filled || !(current == formats.locale)) {
        formats.locale = current;
        formats.date = current.dateFormat(QLocale::ShortFormat);
        formats.time = LongTimeFormatWithoutZone(current);
        filled = true;
    }
    return formats;
}

} // namespace

std::string DateTimeToDisplayText(TDateTime value) {
    if (!IsShowable(value))
        return {};
    const cSplit split = Split(value);
    const cDisplayFormats& formats = DisplayFormats();
    QString text = formats.locale.toString(split.date, formats.date);
    if (split.time.hour() != 0 || split.time.minute() != 0 || split.time.second() != 0)
        text += u' ' + formats.locale.toString(split.time, formats.time);
    return text.toStdString();
}

std::string DateTimeToIsoText(TDateTime value) {
    if (value == 0 || !IsShowable(value))
        return {};
    const cSplit split = Split(value);
    // Built from the fields, not through a local QDateTime, so an hour that a
    // daylight-saving change skips is still written as stored.
    return (split.date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
            split.time.toString(QStringLiteral("HH:mm:ss")))
        .toStdString();
}

namespace {

TDateTime FromLocal(const QDateTime& local) {
    return Combine(BaseDate().daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

} // namespace

TDateTime NowAsDateTime() {
    return FromLocal(QDateTime::currentDateTime());
}

TDateTime EpochMSecsToDateTime(int64_t msecsSinceEpoch) {
    return FromLocal(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch));
}

int64_t DateTimeToEpochSeconds(TDateTime value) {
    if (value == 0 || !IsShowable(value))
        return 0;
    const cSplit split = Split(value);
    return QDateTime(split.date, split.time).toSecsSinceEpoch();
}
