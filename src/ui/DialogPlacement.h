#pragma once

#include <QScreen>
#include <QWidget>

// Centres a window on the screen it is on (the dialogs and the servers
// window are shown centred, wherever their owner is).
inline void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
