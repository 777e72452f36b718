#pragma once

#include "assembly/IFetchSurroundings.h"

#include <QWidget>

// The status bar's second panel: while a fetch reports progress it fills
// position / maximum of its width from the left in the highlight colour and
// leaves the rest in the window colour; otherwise it shows the button face.
class TProgressPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 50;

    explicit TProgressPanel(QWidget* parent = nullptr);

    const cFetchProgress& Progress() const { return progress_; }
    void SetProgress(const cFetchProgress& progress);

    // Pixels of the bar for a panel of the given width: truncated towards
    // zero, none for a maximum of 0, never past the panel.
    static int BarWidth(const cFetchProgress& progress, int panelWidth);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    cFetchProgress progress_;
};
