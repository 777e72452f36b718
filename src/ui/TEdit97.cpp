#include "ui/TEdit97.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TEdit97::TEdit97(QWidget* parent) : QLineEdit(parent) {
    // The style's own frame is replaced by ours; the text keeps clear of it.
    setFrame(false);
    setTextMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
    UpdateDisabledBackground();
    NewAdjustHeight();
}

void TEdit97::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        NewAdjustHeight();
        break;
    case QEvent::EnabledChange:
    case QEvent::PaletteChange: // a new button colour must reach the disabled look
        UpdateDisabledBackground();
        update();
        break;
    default:
        break;
    }
}

void TEdit97::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    RedrawBorder(painter);
}

void TEdit97::NewAdjustHeight() {
    // With an 8-point Tahoma the text is 13 pixels high: 3 + 13 + 3 = 19.
    setFixedHeight(QFontMetrics(font()).height() + 2 * kFrameWidth);
}

// Only the disabled group's base colour changes, so an enabled edit keeps
// the window colour and ring 3 can always take it from the active group.
void TEdit97::UpdateDisabledBackground() {
    QPalette pal = palette();
    const QColor buttonFace = pal.color(QPalette::Active, QPalette::Button);
    if (pal.color(QPalette::Disabled, QPalette::Base) != buttonFace) {
        pal.setColor(QPalette::Disabled, QPalette::Base, buttonFace);
        setPalette(pal);
    }
}

// Three 1-pixel rings from the outside in: a sunken outer edge (dark over
// light), the button colour on top and left with the 3D-light colour on bottom
// and right, and a ring in the window colour. Colours come from the active
// group so the frame looks the same in every state.
void TEdit97::RedrawBorder(QPainter& painter) const {
    const QPalette& pal = palette();
    const QColor shadow = pal.color(QPalette::Active, QPalette::Dark);
    const QColor highlight = pal.color(QPalette::Active, QPalette::Light);
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    const QColor light3d = pal.color(QPalette::Active, QPalette::Midlight);
    const QColor window = pal.color(QPalette::Active, QPalette::Base);
    const int w = width();
    const int h = height();
    if (w < 2 * kFrameWidth || h < 2 * kFrameWidth) {
        return;
    }

    // Ring 1: top and left stop one pixel short, bottom and right run full.
    painter.fillRect(0, 0, w - 1, 1, shadow);
    painter.fillRect(0, 0, 1, h - 1, shadow);
    painter.fillRect(0, h - 1, w, 1, highlight);
    painter.fillRect(w - 1, 0, 1, h, highlight);

    // Ring 2, inside 1..w-2 x 1..h-2.
    painter.fillRect(1, 1, 1, h - 3, face);
    painter.fillRect(1, 1, w - 3, 1, face);
    painter.fillRect(1, h - 2, w - 2, 1, light3d);
    painter.fillRect(w - 2, 1, 1, h - 2, light3d);

    // Ring 3, inside 2..w-3 x 2..h-3.
    painter.fillRect(2, 2, w - 4, 1, window);
    painter.fillRect(2, h - 3, w - 4, 1, window);
    painter.fillRect(2, 2, 1, h - 4, window);
    painter.fillRect(w - 3, 2, 1, h - 4, window);
}
