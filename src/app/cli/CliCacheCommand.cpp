/*
 * Reports on the header cache of one subscribed group, or deletes it when clear is set. The file's
 * path comes from the store's group folder; the cache is opened, its messages go to the terminal,
 * and the figures are gathered into one text that is written to standard output at the end.
 */
#include "CliCacheCommand.h"

#include "CliArguments.h"
#include "store/THeaderCache.h"
#include "util/DateTime.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int RunCache(const cCliContext& context, const std::vector<std::string>& operands, bool clear) {
    const std::string& server = operands[0];
    const std::string& group = operands[1];
    if (!RequireServer(context, server)) {
        return kExitFailure;
    }
    if (!context.Store.IsSubscribed(server, group)) {
        return ReportFailure(context, "'" + group + "' is not subscribed on '" + server + "'.");
    }
    const std::string file = THeaderCache::FileIn(context.Store.GetGroupFolder(server, group));
    if (clear) {
        std::string message;
        return THeaderCache::Remove(file, message) ? kExitSuccess : ReportFailure(context, message);
    }
    // Looking must not make a file where there is none.
    std::error_code error;
    // With an error code exists() reports failure without throwing; a path that cannot be examined
    // counts as absent.
    const bool exists = std::filesystem::exists(file, error);
    const auto cache = exists ? THeaderCache::ForFile(file) : THeaderCache::InMemory();
    const THeaderCache::eOpenResult opened = cache->Open();
    // Kept so that a message that appears later can be told from the one already printed.
    const std::string said = cache->Message();
    if (!said.empty()) {
        context.Terminal.Line(said);
    }
    if (opened == THeaderCache::eOpenResult::Unusable) {
        return kExitFailure;
    }
    std::string text = "posts: " + std::to_string(cache->Count()) + "\n";
    // A High() of 0 is shown as "none" instead of a range.
    text +=
        "range: " +
        (cache->High() == 0 ? std::string("none")
                            : std::to_string(cache->Low()) + "-" + std::to_string(cache->High())) +
        "\n";
    text += "size on disk: " + std::to_string(cache->BytesOnDisk()) + " bytes\n";
    text +=
        "newest: " +
        (cache->NewestDate() == 0 ? std::string("none") : DateTimeToIsoText(cache->NewestDate())) +
        "\n";
    // Reading the posts for the newest date may meet a damaged block: the
    // file is cut there when the cache closes, and the user hears of it now.
    if (cache->Message() != said) {
        context.Terminal.Line(cache->Message());
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushing makes a write error, such as a full disk, show up here, where it can still change
    // the exit status.
    return std::fflush(stdout) == 0 ? kExitSuccess
                                    : ReportFailure(context, "Unable to write to stdout");
}
