#pragma once

#include "TTerminalProgress.h"
#include "assembly/IFetchSurroundings.h"

#include <vector>

// A header fetch's surroundings on a terminal: status texts and errors go
// to stderr (the line counters only onto the progress line), and the rows
// are kept for the caller to print or download once the run is over.
class TTerminalFetchSurroundings : public IFetchSurroundings {
  public:
    explicit TTerminalFetchSurroundings(TTerminalProgress& terminal) : terminal_(terminal) {}

    // True when the run got to the end: the list was handed over and no
    // error was reported on the way.
    bool Succeeded() const { return listFocused_ && !errorReported_; }
    bool ErrorReported() const { return errorReported_; }
    // The last status text, which says why a run that reported no error
    // ended early (a malformed overview, a stop).
    const std::string& LastStatus() const { return lastStatus_; }
    std::vector<cBinaryRow>& Rows() { return rows_; }

    void AppendRows(std::vector<cBinaryRow>&& rows) override;
    void ShowStatus(const std::string& text, bool isError) override;
    void ShowProgress(const cFetchProgress& progress) override;
    void BeginListUpdate() override;
    void EndListUpdate() override;
    void FocusList() override { listFocused_ = true; }
    void EnableMainControls(bool) override {}

  private:
    TTerminalProgress& terminal_;
    std::vector<cBinaryRow> rows_;
    std::string lastStatus_;
    bool progressActive_ = false;
    bool listFocused_ = false;
    bool errorReported_ = false;
};

// The main list's default order: captions ascending, ignoring letter case;
// rows with equal captions keep their order.
void SortRowsForList(std::vector<cBinaryRow>& rows);
