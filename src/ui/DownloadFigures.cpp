/*
 * Turns raw byte counts, speeds, seconds and run totals into display text. Sizes and speeds step
 * up by factors of 1024 and share one locale helper for their digits; durations use plain integer
 * division. The run summary builds on the duration text. No state is kept between calls.
 */
#include "ui/DownloadFigures.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = kKilo * 1024.0;
constexpr double kGiga = kMega * 1024.0;

QLocale NumberLocale() {
    QLocale locale;
    // Clearing the flag keeps thousands grouped even if the default locale was set to omit
    // separators.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString ShortSize(int64_t bytes) {
    const QLocale locale = NumberLocale();
    const auto size = static_cast<double>(std::max<int64_t>(bytes, 0));
    if (size < kKilo) {
        return QStringLiteral("%1 bytes").arg(locale.toString(qlonglong(bytes)));
    }
    if (size < kMega) {
        return QStringLiteral("%1 KB").arg(locale.toString(size / kKilo, 'f', 0));
    }
    if (size < kGiga) {
        return QStringLiteral("%1 MB").arg(locale.toString(size / kMega, 'f', 1));
    }
    return QStringLiteral("%1 GB").arg(locale.toString(size / kGiga, 'f', 1));
}

QString SpeedText(double bytesPerSecond) {
    const QLocale locale = NumberLocale();
    // NaN and infinity count as 0, as do negative rates, so the comparison below always gets a
    // finite number.
    const double rate = std::isfinite(bytesPerSecond) ? std::max(bytesPerSecond, 0.0) : 0.0;
    // Rounded as shown: 1,023.6 KB/s would read "1,024 KB/s".
    if (std::round(rate / kKilo) < kKilo) {
        return QStringLiteral("%1 KB/s").arg(locale.toString(rate / kKilo, 'f', 0));
    }
    // The lowest rate to get here, 1,023.5 KB/s, is 0.9995 MB/s and reads "1.0 MB/s".
    return QStringLiteral("%1 MB/s").arg(locale.toString(rate / kMega, 'f', 1));
}

QString DurationText(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    // Leftover seconds are dropped, not rounded: 3,839 s is 63 whole minutes, giving "1 h 3 min".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
}

QString SummaryText(const cRunSummary& run) {
    // Each arg() fills the lowest marker left, so the calls must stay in marker order.
    QString text = QStringLiteral("%1 %2 decoded, %3 damaged, %4 failed, in %5")
                       .arg(run.Decoded)
                       .arg(run.Decoded == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                       .arg(run.Damaged)
                       .arg(run.Failed)
                       .arg(DurationText(run.Seconds));
    if (run.Stopped) {
        text += QStringLiteral("; stopped, %1 left in the queue").arg(run.Left);
    }
    return text;
}
