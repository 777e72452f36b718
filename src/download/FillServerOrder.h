#pragma once

#include <string>
#include <vector>

class TServerStore;

// The servers asked for what ownServer lacks, in the order they are asked:
// every other usable server of the store, the lowest level first, by name
// within a level.
std::vector<std::string> FillServerOrder(const TServerStore& store, const std::string& ownServer);
