#pragma once

#include <chrono>

// How many requests one connection keeps in flight: enough that the next
// reply is on its way while one is received, so the round trip to the
// server is never idle time, and no more, since every request ahead is a
// body that may arrive before its turn or be lost with the connection.
//
// Until both figures are measured the depth is the initial one. Then it is
// the replies one round trip takes to receive, plus the one in hand, within
// [kMinimum, maximum]. Both figures are smoothed over the last few samples,
// so one slow reply does not swing it.
class TPipelineDepth {
  public:
    static constexpr int kMinimum = 2;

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
    int depth_;
    double roundTripNs_ = -1;
    double transferNs_ = -1;
};
