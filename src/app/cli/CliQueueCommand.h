#pragma once

#include "cCliContext.h"

#include <string>

// queue SERVER [--resume | --clear]: the server's download queue kept on
// disk (the same one the window keeps, and that download and download-nzb
// add to). Without an option it lists the jobs, one a line:
//   "holiday: queued, 3/12 files done"
// --resume downloads what is queued (as download does, from where it
// stood); --clear empties it. The queue is locked while the command runs,
// so the window or another companion using it makes the command fail with
// "the queue of SERVER is in use by another running program".
int RunQueue(const cCliContext& context, const std::string& server, bool resume, bool clear);
