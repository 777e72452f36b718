#pragma once

#include "ui/TfrmErrorDisplay.h"

#include <QApplication>
#include <QList>
#include <QWidget>

// The error report windows now shown, in no particular order.
inline QList<TfrmErrorDisplay*> OpenReports() {
    QList<TfrmErrorDisplay*> reports;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* report = qobject_cast<TfrmErrorDisplay*>(widget); report && report->isVisible()) {
            reports.append(report);
        }
    }
    return reports;
}
