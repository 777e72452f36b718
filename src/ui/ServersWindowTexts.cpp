/*
 * Composes two texts of the servers window, one from a failed connection's settings and result,
 * the other from a group list's counts and filter.
 */
#include "ui/ServersWindowTexts.h"

#include "store/GroupListRefresh.h"
#include "store/cServerSettings.h"
#include "util/Utils.h"

#include <QLocale>

QString NotConnectedText(const cServerSettings& settings, const cGroupListResult& result) {
    const QString host = settings.Host.empty() ? QStringLiteral("no host set")
                                               : QString::fromStdString(settings.Host);
    const QString where = QStringLiteral("%1, port %2").arg(host).arg(settings.Port);
    // Without a reason the second line holds the place alone, as in "news.example.net, port 119".
    const QString why = QString::fromStdString(result.Reason);
    return QString::fromStdString(result.Message) + QLatin1Char('\n') +
           (why.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(why, where));
}

QString GroupCountText(std::size_t shown, std::size_t total, const QString& filter) {
    QLocale locale;
    // Some locales, the C locale among them, leave out group separators; clearing the option gives
    // 1,234 rather than 1234.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString count =
        QStringLiteral("%1 of %2 %3")
            .arg(locale.toString(qulonglong(shown)), locale.toString(qulonglong(total)),
                 total == 1 ? QStringLiteral("group") : QStringLiteral("groups"));
    // A total of 0 keeps the plain "0 of 0 groups" even with a filter, since the filter is not
    // what emptied the list.
    if (shown == 0 && total > 0 && !filter.isEmpty()) {
        return QStringLiteral("No group name holds %1 (%2)")
            .arg(QString::fromStdString(Quoted(filter.toStdString())), count);
    }
    return count;
}
