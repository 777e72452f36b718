#pragma once

#include "assembly/IAssemblySink.h"

#include <string>

// What the progress panel draws: a bar filled position / maximum while
// active (a maximum of 0 draws an empty bar), the plain panel otherwise.
struct cFetchProgress {
    bool Active = false;
    double Position = 0;
    double Maximum = 0;
};

// Everything a header fetch tells or asks of its surroundings: the main
// window (which runs each call on its user-interface thread), a command-line
// program (status to stderr, rows to stdout), a test recorder. Calls come
// from the fetch's own thread, one at a time, in the order of the run. Only
// an error status has to be waited for; everything else may be queued to
// another thread and applied later, as long as the order is kept.
class IFetchSurroundings : public IAssemblySink {
  public:
    // The status bar's text, already carrying its leading space. With
    // isError set the text is also shown in a modal box with an OK button,
    // and the call returns only once the user has closed it.
    virtual void ShowStatus(const std::string& text, bool isError) = 0;
    virtual void ShowProgress(const cFetchProgress& progress) = 0;
    // A problem with the group's header cache (started anew, or kept in
    // memory only because its file cannot be used), with its leading
    // space. The fetch goes on; it is shown like an error status, and
    // surroundings that run many fetches may show the same text only once.
    virtual void ShowCacheProblem(const std::string& text) { ShowStatus(text, true); }
    // Deletes every row and holds the list still (no redraw, no sorting)
    // until EndListUpdate, which sorts it once. A run enters this state at
    // most once and always leaves it.
    virtual void BeginListUpdate() = 0;
    virtual void EndListUpdate() = 0;
    virtual void FocusList() = 0;
    // Enables the controls that start a fetch or change its server and
    // group; the Stop control gets the opposite state.
    virtual void EnableMainControls(bool enabled) = 0;
};
