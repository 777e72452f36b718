/*
 * Builds the list of fallback servers from the store: it drops the run's own server and unusable
 * ones, pairs the rest with their level, sorts, and returns the names alone.
 */
#include "download/FillServerOrder.h"

#include "store/TServerStore.h"

#include <algorithm>
#include <utility>

std::vector<std::string> FillServerOrder(const TServerStore& store, const std::string& ownServer) {
    std::vector<std::pair<int, std::string>> levels;
    for (std::string& name : store.ListServers()) {
        if (name == ownServer) {
            continue;
        }
        const cServerSettings settings = store.ReadServerSettings(name);
        if (settings.Usable()) {
            // The name is moved away here, so its settings have to be read before.
            levels.emplace_back(settings.Level, std::move(name));
        }
    }
    // The listing is sorted by name already.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> order;
    for (auto& [level, name] : levels) {
        order.push_back(std::move(name));
    }
    return order;
}
