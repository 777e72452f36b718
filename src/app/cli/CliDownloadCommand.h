#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

class TQueueRecorder;
class TTerminalDownloadSurroundings;

// Whether subject contains one of the patterns (any subject when there are
// none).
bool SubjectMatches(const std::string& subject, const std::vector<std::string>& patterns);

// download SERVER GROUP [PATTERN...]: fetches the group's headers, then
// downloads and decodes every complete binary whose subject contains one of
// the patterns (every binary when none is given), in the main list's
// default order, one after another on one connection. Prints each decoded
// file's full path.
int RunDownload(const cCliContext& context, const std::vector<std::string>& operands);

// Takes the lock of server's queue kept on disk and replays it into
// recorder; false (the reason printed) when it cannot.
bool OpenKeptQueue(const cCliContext& context, const std::string& server, TQueueRecorder& recorder);

// Downloads the server's queue kept on disk, then what surroundings holds
// queued (recorded into it first), on the connections of server,
// then prints each job's summary on stderr; success when every queued
// binary was decoded without an error. With postProcess each job with a
// folder goes on to become its content (PostProcessJobs), and success is
// every job ending done.
int RunQueued(const cCliContext& context, const std::string& server,
              TTerminalDownloadSurroundings& surroundings, bool postProcess = false);

// One run of the download worker over what surroundings holds queued;
// true when it got through the queue without being stopped.
bool RunWorker(const cCliContext& context, const std::string& server,
               TTerminalDownloadSurroundings& surroundings);
