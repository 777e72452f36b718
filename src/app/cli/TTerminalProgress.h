#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// Everything the command-line program writes to stderr while it works.
//
// On a terminal, long work shows one line that is redrawn in place: the
// latest status text and a bar, e.g.
//   Downloading part 3/40... (msg index #17)  [#######-------------]  35%
// Lines (Line) are printed above it and stay. Anywhere else (a pipe, a log
// file) there is no bar and no redrawing, and transient texts are left out,
// so a log holds the steps and the errors but no counters.
class TTerminalProgress {
  public:
    explicit TTerminalProgress(std::FILE* stream = stderr);
    // Test and scripting aid: force the mode instead of asking isatty.
    TTerminalProgress(std::FILE* stream, bool interactive);
    ~TTerminalProgress();
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    bool Interactive() const { return interactive_; }

    // A line that stays (an error, a result, a step worth keeping).
    void Line(const std::string& text);
    // A line of results on out (stdout), kept apart from the live line when
    // both streams show on one terminal.
    void Output(std::FILE* out, const std::string& text);
    // The text of the live line on a terminal; nothing elsewhere.
    void Transient(const std::string& text);

    // The bar: maximum 0 draws a counter without a bar (the total is not
    // known). Position is clamped to the maximum.
    void Begin(int64_t maximum);
    void Advance(int64_t position);
    // Removes the live line; what was printed with Line stays.
    void End();

  private:
    void Redraw(bool force);
    void ClearLiveLine();
    std::string BarText(int width) const;
    int TerminalWidth() const;

    std::FILE* stream_;
    bool interactive_;
    bool active_ = false;
    bool liveLineShown_ = false;
    int64_t maximum_ = 0;
    int64_t position_ = 0;
    std::string label_;
    std::chrono::steady_clock::time_point drawnAt_{};
};
