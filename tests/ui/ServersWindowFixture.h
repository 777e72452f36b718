#pragma once

// The servers window over the store of a main-window fixture, with its
// controls found by name and its dialogs answered in place of the user.
#include "MainWindowFixture.h"
#include "ui/TEdit97.h"
#include "ui/TfrmServerProperties.h"
#include "ui/TfrmServers.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

struct cServersWindowControls {
    explicit cServersWindowControls(TfrmServers& window)
        : window(window), servers(window.findChild<QListWidget*>("ServersList")),
          search(window.findChild<TEdit97*>("edtSearch")),
          pages(window.findChild<QTabWidget*>("PageControl")),
          allGroups(window.findChild<QListView*>("AllGroupsList")),
          subscribed(window.findChild<QListView*>("SubscribedGroupsList")),
          timer(window.findChild<QTimer*>("SearchGroupsTimer")) {}

    QPushButton* Button(const char* name) const {
        auto* button = window.findChild<QPushButton*>(name);
        if (button == nullptr) {
            qFatal("no button %s", name);
        }
        return button;
    }
    static QStringList Rows(const QAbstractItemView* view) {
        QStringList rows;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            rows << view->model()->index(row, 0).data().toString();
        }
        return rows;
    }
    QStringList ServerRows() const {
        QStringList rows;
        for (int row = 0; row < servers->count(); ++row) {
            rows << servers->item(row)->text();
        }
        return rows;
    }
    // Selects a row of a group list as a click does: the list has the focus.
    static void Click(QListView* view, int row) {
        view->setFocus();
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
    }
    // Types into the name box and lets the 400 ms delay run out.
    void TypeAndWait(const QString& text) const {
        search->setText(text);
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
    }

    TfrmServers& window;
    QListWidget* servers;
    TEdit97* search;
    QTabWidget* pages;
    QListView* allGroups;
    QListView* subscribed;
    QTimer* timer;
};

// What the add-server dialog "returns": the texts typed, or a cancel.
inline TfrmServers::DialogRunner AddServerAnswer(const QString& name, const QString& host,
                                                 const QString& port = "119") {
    return [=](QDialog& dialog) {
        dialog.findChild<TEdit97*>("edtName")->setText(name);
        dialog.findChild<TEdit97*>("edtServer")->setText(host);
        dialog.findChild<TEdit97*>("edtPort")->setText(port);
        return int(QDialog::Accepted);
    };
}
