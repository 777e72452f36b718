#pragma once

#include "CliArguments.h"
#include "cCliContext.h"

#include <optional>
#include <string>
#include <vector>

// The commands that look at and change the server store: servers and their
// settings, subscriptions and group lists. Each returns the exit status.
int RunServers(const cCliContext& context);
// add-server NAME HOST [PORT] [account options]: PORT defaults to 563 with
// --tls, else 119.
int RunAddServer(const cCliContext& context, const cCliArguments& args);
// Both take the server's password along: the keyring entry and the
// plain-text file.
int RunRenameServer(const cCliContext& context, const std::vector<std::string>& operands);
int RunDeleteServer(const cCliContext& context, const std::vector<std::string>& operands);
// set-server NAME HOST [PORT] [account options]: the host replaced, the port
// when one is given; the fetch limit and every option not given keep their
// stored values. Switching TLS on or off without a PORT moves a default port
// (119, 563) to the other default.
int RunSetServer(const cCliContext& context, const cCliArguments& args);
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
