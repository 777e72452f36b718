/*
 * Keeps the whole text apart from the shortened one on the label, and shortens it again from the
 * whole whenever the text or the width changes.
 */
#include "ui/TStatusTextPanel.h"

#include <QResizeEvent>

namespace {

// However narrow the window, the panel keeps room for a few characters.
constexpr int kMinimumCharacters = 8;

} // namespace

TStatusTextPanel::TStatusTextPanel(QWidget* parent) : QLabel(parent) {
    // Ignored makes a layout disregard the hinted width, so a long text does not push the window
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TStatusTextPanel::SetText(const QString& text) {
    text_ = text;
    Elide();
}

QSize TStatusTextPanel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * kMinimumCharacters,
            QLabel::minimumSizeHint().height()};
}

QSize TStatusTextPanel::sizeHint() const {
    return minimumSizeHint();
}

void TStatusTextPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TStatusTextPanel::Elide() {
    const int room = contentsRect().width();
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, room);
    setText(shown);
    // An empty tooltip clears the one an earlier, longer text left.
    setToolTip(shown == text_ ? QString() : text_);
}
