#pragma once

#include "assembly/IFetchSurroundings.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Records what a fetch tells its surroundings, in order, as short texts:
//   "status: Connecting..." (the leading space is kept: ": " + text),
//   "error: ...", "progress 1 12/2500", "progress off", "begin", "end",
//   "rows 3", "focus", "enable 0".
class TFetchRecorder : public IFetchSurroundings {
  public:
    void ShowStatus(const std::string& text, bool isError) override;
    void ShowProgress(const cFetchProgress& progress) override;
    void BeginListUpdate() override { Add("begin"); }
    void EndListUpdate() override { Add("end"); }
    void FocusList() override { Add("focus"); }
    void EnableMainControls(bool enabled) override { Add(enabled ? "enable 1" : "enable 0"); }
    void AppendRows(std::vector<cBinaryRow>&& rows) override;

    std::vector<std::string> Events() const;
    // The status texts (errors included), each with its leading space.
    std::vector<std::string> Statuses() const;
    std::vector<cBinaryRow> Rows() const;
    int Count(const std::string& event) const;

    // Called on the fetch's thread with every status text, e.g. to press Stop.
    std::function<void(const std::string& text)> OnStatus;

  private:
    void Add(std::string event);

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> statuses_;
    std::vector<cBinaryRow> rows_;
};
