#pragma once

#include "CliArguments.h"
#include "cCliContext.h"

#include <string>
#include <vector>

// The commands that look at and change the server store: servers and their
// settings, subscriptions and group lists. Each returns the exit status.
int RunServers(const cCliContext& context);
// add-server NAME HOST [PORT] [account options]: PORT defaults to 563 with
// --tls, else 119.
int RunAddServer(const cCliContext& context, const cCliArguments& args);
// set-server NAME HOST [PORT] [account options]: host and port replaced, the
// fetch limit kept; options not given keep their stored values. Switching
// TLS on or off without a PORT moves the port to 563 or 119.
int RunSetServer(const cCliContext& context, const cCliArguments& args);
int RunSetLimit(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunUnsubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribed(const cCliContext& context, const std::vector<std::string>& operands);
// Prints the stored group list; with refresh, fetches it with LIST first and
// stores it, as the servers window does.
int RunGroups(const cCliContext& context, const std::vector<std::string>& operands, bool refresh);
