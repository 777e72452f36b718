#pragma once

#include <chrono>

// How many requests one connection keeps in flight: enough that the next
// replies are on their way while one is received, so the round trip to a
// far server is never idle time.
//
// The initial depth is also the least: it covers a near server and large
// articles. Once both figures are measured the depth is the replies one
// round trip takes to receive, plus the one in hand, within [initial,
// maximum], so small articles from far away get more requests ahead. Both
// figures are smoothed over the last few samples, so one slow reply does
// not swing it.
class TPipelineDepth {
  public:
    TPipelineDepth(int initial, int maximum);

    // A command sent to an idle connection until its reply began: the
    // round trip and the server's time to answer.
    void RoundTrip(std::chrono::nanoseconds taken);
    // One reply from its first line to its end.
    void Transfer(std::chrono::nanoseconds taken);

    int Depth() const { return depth_; }

  private:
    void Update();

    const int maximum_;
    const int minimum_;
    int depth_;
    double roundTripNs_ = -1;
    double transferNs_ = -1;
};
