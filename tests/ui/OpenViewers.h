#pragma once

#include "ui/TfrmFileViewer.h"

#include <QApplication>
#include <QList>
#include <QWidget>

// The file viewers now shown, in no particular order.
inline QList<TfrmFileViewer*> OpenViewers() {
    QList<TfrmFileViewer*> viewers;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<TfrmFileViewer*>(widget); viewer && viewer->isVisible()) {
            viewers.append(viewer);
        }
    }
    return viewers;
}
