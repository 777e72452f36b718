// Placeholder until the real client lands: holds the properties, talks to
// nobody.
#include "nntp/TLiteNNTP.h"

TLiteNNTP::TLiteNNTP() = default;
TLiteNNTP::~TLiteNNTP() = default;
bool TLiteNNTP::Connect() { return false; }
void TLiteNNTP::Disconnect() { connected_ = false; }
bool TLiteNNTP::SelectGroup(const std::string&) { return false; }
bool TLiteNNTP::XOver(int32_t, int32_t, cPostsArray&) { return false; }
bool TLiteNNTP::List(std::vector<std::string>&) { return false; }
bool TLiteNNTP::Body(int32_t, std::FILE*&) { return false; }
