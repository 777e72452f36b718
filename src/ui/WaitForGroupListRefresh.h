#pragma once

#include "store/GroupListRefresh.h"

#include <functional>
#include <string>

class QObject;
class TServerStore;

// Runs a group-list refresh on a worker thread and waits for it in an event
// loop of its own, so the windows keep repainting (the progress count) while
// the caller still gets the result only once the refresh has ended, as if it
// had run in place. connected and received run on context's thread, in order.
cGroupListResult WaitForGroupListRefresh(TServerStore& store, const std::string& server,
                                         QObject* context, std::function<void()> connected,
                                         std::function<void(int)> received);
