#pragma once

#include <string>

class TLiteNNTP;
class TServerStore;

// Points a client that is not connected at the server: its host, port, TLS,
// user and trusted certificate come from the server's settings, set in any
// case (an unknown server gives an empty host), and the password from the
// store's run cache or the plain-text file. True when the settings are worth
// a connection attempt.
bool ConfigureNNTPFromServer(const TServerStore& store, const std::string& server, TLiteNNTP& nntp);
