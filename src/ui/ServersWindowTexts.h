#pragma once

#include <QString>
#include <cstddef>

struct cGroupListResult;
struct cServerSettings;

// Texts the servers window composes from figures and settings.

// "Could not connect!" and, on a line of its own, why and where:
//   Could not connect!
//   Connection refused (news.example.net, port 119)
// so that a refusing port, port 0 and an unknown host read differently.
QString NotConnectedText(const cServerSettings& settings, const cGroupListResult& result);

// The count under a group list: "1,234 of 150,000 groups"; with a filter
// that kept nothing, "No group name holds 'xyz' (0 of 150,000 groups)", so
// an empty list never looks like one still to come. filter is the text the
// list was last filtered by.
QString GroupCountText(std::size_t shown, std::size_t total, const QString& filter);
