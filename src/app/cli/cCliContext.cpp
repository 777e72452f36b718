/*
 * Reports command failures on the context's terminal and hands back a value the calling command
 * can act on or return.
 */
#include "cCliContext.h"

#include "CliArguments.h"

bool RequireServer(const cCliContext& context, const std::string& server) {
    if (context.Store.ServerExists(server)) {
        return true;
    }
    context.Terminal.Line("There is no server named '" + server + "'.");
    return false;
}

int ReportFailure(const cCliContext& context, const std::string& text) {
    context.Terminal.Line(text);
    return kExitFailure;
}
