#pragma once

#include <string>

class TLiteNNTP;
class TServerStore;

// Points a client that is not connected at the server: its host and port
// come from the server's settings, set in any case (an unknown server gives
// an empty host). True when the settings are worth a connection attempt.
bool ConfigureNNTPFromServer(const TServerStore& store, const std::string& server, TLiteNNTP& nntp);
