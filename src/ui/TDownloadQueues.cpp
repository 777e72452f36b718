// Placeholder until the download windows land: accepts rows, runs nothing.
#include "ui/TDownloadQueues.h"

struct TDownloadQueues::Worker {};

TDownloadQueues::TDownloadQueues(cAppPaths paths, const TServerStore& store, TUserPrompts* prompts,
                                 QObject* parent)
    : QObject(parent), paths_(std::move(paths)), store_(store), prompts_(prompts) {}
TDownloadQueues::~TDownloadQueues() = default;
void TDownloadQueues::QueueSelectedBinaries(const std::string&, const std::vector<cQueuedBinary>&) {}
int TDownloadQueues::RunningCount() const { return 0; }
void TDownloadQueues::StopAll() {}
