#pragma once

#include "cCliContext.h"

#include <optional>
#include <string>
#include <vector>

// The commands that look at and change the server store: servers and their
// settings, subscriptions and group lists. Each returns the exit status.
int RunServers(const cCliContext& context);
int RunAddServer(const cCliContext& context, const std::vector<std::string>& operands);
int RunRenameServer(const cCliContext& context, const std::vector<std::string>& operands);
int RunDeleteServer(const cCliContext& context, const std::vector<std::string>& operands);
// Changes a server's host, and its port when one is given; the fetch limit
// stays as it is.
int RunSetServer(const cCliContext& context, const std::vector<std::string>& operands);
int RunSetLimit(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunUnsubscribe(const cCliContext& context, const std::vector<std::string>& operands);
int RunSubscribed(const cCliContext& context, const std::vector<std::string>& operands);
// Prints the stored group list, or with match only the names that hold that
// text (case significant, as the servers window's name box filters); with
// refresh, fetches the list with LIST first and stores it, as the servers
// window's "Get groups" does.
int RunGroups(const cCliContext& context, const std::vector<std::string>& operands, bool refresh,
              const std::optional<std::string>& match);
