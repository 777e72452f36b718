/*
 * Paints a bar from the last progress it was given: SetProgress keeps a copy and requests a
 * repaint, and paintEvent works out the bar anew through BarWidth.
 */
#include "ui/TProgressPanel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
}

void TProgressPanel::SetProgress(const cFetchProgress& progress) {
    progress_ = progress;
    update();
}

int TProgressPanel::BarWidth(const cFetchProgress& progress, int panelWidth) {
    // Turning away a maximum of 0 also keeps the division below from dividing by zero.
    if (!progress.Active || !(progress.Maximum > 0) || !(progress.Position > 0)) {
        return 0;
    }
    // A 50-pixel panel at position 1 of 3 gets 16 pixels; a position past the maximum is clamped
    // to 50.
    const double width = std::trunc(panelWidth * progress.Position / progress.Maximum);
    return static_cast<int>(std::clamp(width, 0.0, static_cast<double>(panelWidth)));
}

void TProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    if (!progress_.Active) {
        painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Button));
        return;
    }
    painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Window));
    const int bar = BarWidth(progress_, width());
    if (bar > 0) {
        painter.fillRect(QRect(0, 0, bar, height()),
                         colours.color(QPalette::Active, QPalette::Highlight));
    }
}
