#include "cCliContext.h"

#include "CliArguments.h"
#include "util/Utils.h"

namespace {

// Server replies arrive with their CR LF; the terminal wants one line.
std::string WithoutLineEnd(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

bool RequireServer(const cCliContext& context, const std::string& server) {
    if (TServerStore::IsValidName(server) &&
        FolderExists(StripBackSlash(context.Store.GetServerFolder(server)))) {
        return true;
    }
    context.Terminal.Line("There is no server named '" + server + "'.");
    return false;
}

int ReportFailure(const cCliContext& context, const std::string& text) {
    context.Terminal.Line(WithoutLineEnd(text));
    return kExitFailure;
}
