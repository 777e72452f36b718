#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// The commands that look at and change the server store: servers and their
// settings, subscriptions and group lists. Each returns the exit status.
int RunServers(const cCliContext& context);
int RunAddServer(const cCliContext& context, const std::vector<std::string>& operands);
int RunSetLimit(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunUnsubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribed(const cCliContext& context, const std::vector<std::string>& operands);
// Prints the stored group list; with refresh, fetches it with LIST first and
// stores it, as the servers window does.
int RunGroups(const cCliContext& context, const std::vector<std::string>& operands, bool refresh);
