#pragma once

// A main window over a store and options file in a fresh temporary folder,
// with prompts that answer without showing anything, and the window's
// controls found by name.
#include "FakeUserPrompts.h"
#include "store/TServerStore.h"
#include "support/TempFolder.h"
#include "ui/TBinaryListModel.h"
#include "ui/TComboBoxEx.h"
#include "ui/TDownloadQueues.h"
#include "ui/TProgressPanel.h"
#include "ui/TfrmMain.h"
#include "util/AppPaths.h"
#include "util/IniFile.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline cBinaryRow MakeBinaryRow(const std::string& caption, std::vector<int64_t> articles,
                                int64_t size, const std::string& author, double date) {
    cBinaryRow row;
    row.Caption = caption;
    row.Author = author;
    row.Info.TotalSize = size;
    row.Info.DateTime = date;
    row.Info.ArticleNumbers = std::move(articles);
    return row;
}

// Values whose texts sort differently: "9" and "10" parts, sizes whose
// texts compare the other way round, letter case mixed.
inline std::vector<cBinaryRow> SampleRows() {
    return {MakeBinaryRow("beta.jpg (1/9)", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 900, "zed", 45000.5),
            MakeBinaryRow("Alpha.jpg (1/10)", {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 10000,
                          "Amy", 44000.25),
            MakeBinaryRow("gamma.jpg (1/2)", {31, 32}, 3000000000LL, "bob", 46000.0),
            MakeBinaryRow("ALPHA.jpg (1/3)", {41, 42, 43}, 5, "amy", 43000.75)};
}

struct cMainWindowFixture {
    TempFolder folder;
    cAppPaths paths = cAppPaths::FromAppFolder(folder.Path());
    TServerStore store{paths.WorkFolder};
    TFakeUserPrompts prompts;
    TDownloadQueues queues{paths, store, &prompts};

    cMainWindowFixture() {
        // As on a headless machine: no keyring answers, so no test reads or
        // erases an entry of the keyring of whoever runs the tests.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        CreateWorkingFolders(paths);
    }

    std::unique_ptr<TfrmMain> NewWindow() {
        return std::make_unique<TfrmMain>(paths, store, queues, prompts);
    }

    void AddServer(const std::string& name, const std::vector<std::string>& groups,
                   const std::string& host = "news.invalid", const std::string& port = "119") {
        QVERIFY(store.CreateServer(name, host.empty() ? "placeholder" : host, port).ok);
        for (const std::string& group : groups) {
            QVERIFY(store.Subscribe(name, group).ok);
        }
    }

    void WriteSetting(const std::string& server, const std::string& key, const std::string& value) {
        TIniFile ini(store.GetServerSettingsFile(server));
        QVERIFY(ini.WriteString("Server", key, value));
    }

    void WriteOption(const std::string& section, const std::string& key, const std::string& value) {
        TIniFile ini(paths.OptionsINIFile);
        QVERIFY(ini.WriteString(section, key, value));
    }

    // Hands the rows over the way a fetch does and waits until they show.
    static void FillList(TfrmMain& window, std::vector<cBinaryRow> rows) {
        const int count = static_cast<int>(rows.size());
        window.BeginListUpdate();
        window.AppendRows(std::move(rows));
        window.EndListUpdate();
        QTRY_COMPARE(window.ListModel().rowCount(), count);
        QTRY_VERIFY(!window.ListModel().Updating());
    }
};

struct cMainWindowControls {
    explicit cMainWindowControls(TfrmMain& window)
        : window(window), servers(window.findChild<TComboBoxEx*>("ServersCombo")),
          groups(window.findChild<TComboBoxEx*>("GroupsCombo")),
          list(window.findChild<QTreeView*>("ListView")),
          toolBar(window.findChild<QToolBar*>("ToolBar")),
          status(window.findChild<QLabel*>("StatusPanel0")),
          progress(window.findChild<TProgressPanel*>("StatusPanel1")) {}

    QToolButton* Button(const char* name) const {
        auto* button = window.findChild<QToolButton*>(name);
        if (button == nullptr) {
            qFatal("no tool button %s", name);
        }
        return button;
    }
    QAction* Action(const char* name) const {
        auto* action = window.findChild<QAction*>(name);
        if (action == nullptr) {
            qFatal("no action %s", name);
        }
        return action;
    }
    QStringList Captions() const {
        QStringList captions;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            captions << list->model()->index(row, 0).data().toString();
        }
        return captions;
    }
    // A real mouse click in the middle of the column's header section.
    void ClickHeader(int column) const {
        QHeaderView* header = list->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    TfrmMain& window;
    TComboBoxEx* servers;
    TComboBoxEx* groups;
    QTreeView* list;
    QToolBar* toolBar;
    QLabel* status;
    TProgressPanel* progress;
};
