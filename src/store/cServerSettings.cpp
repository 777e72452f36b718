/*
 * Turns a dialog's texts into settings; fields it does not assign, such as Tls, User and
 * Connections, keep the defaults of the struct.
 */
#include "store/cServerSettings.h"

#include "util/Utils.h"

cServerSettings cServerSettings::FromTexts(std::string host, const std::string& portText,
                                           bool fetchLimit, const std::string& countText) {
    cServerSettings settings;
    settings.Host = std::move(host);
    settings.Port = SafeStrToInt(portText, kDefaultPort);
    settings.FetchLimit = fetchLimit;
    settings.FetchCount = SafeStrToInt(countText, kDefaultFetchCount);
    return settings;
}
