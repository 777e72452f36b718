#pragma once

#include "store/TPasswordVault.h"
#include "util/AppPaths.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTimer;
class TEdit97;
class TGroupListModel;
class TServerStore;
class TUserPrompts;

// The servers and newsgroups window: add, rename (in place), modify and
// delete servers; retrieve a server's group list and search it by name;
// subscribe and unsubscribe groups. Modal; the main window reads the two
// change flags afterwards and refills its pickers from them. It keeps its
// size in Options.ini, section "ServersWindow".
//
// The group-list retrieval runs on a worker thread while this window is
// disabled and a small progress window counts the groups; the handler
// returns once the retrieval has ended, as if it had run here.
class TfrmServers : public QDialog {
    Q_OBJECT

  public:
    using Names = std::vector<std::string>;
    // Runs a dialog modally and returns its result; tests answer in place
    // of the user.
    using DialogRunner = std::function<int(QDialog&)>;

    // Everything passed in must outlive the window.
    TfrmServers(const cAppPaths& paths, TServerStore& store, TUserPrompts& prompts,
                QWidget* owner = nullptr);
    ~TfrmServers() override;

    // A server was added, renamed or deleted.
    bool ServersChanged() const { return serversChanged_; }
    // A group was subscribed or unsubscribed.
    bool SubscriptionsChanged() const { return subscriptionsChanged_; }

    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
    // Where passwords typed into the server dialogs are kept (tests use a
    // keyring service of their own).
    void SetPasswordVault(TPasswordVault vault) { vault_ = std::move(vault); }
    // The name of the selected server, empty when none is selected.
    QString SelectedServer() const;
    bool Retrieving() const { return retrieving_; }

    void FillServersList();
    void ServersListChange();
    // An in-place edit of a row's caption was confirmed.
    void ServersListEdited(QListWidgetItem* item);
    void edtSearchChange();
    void SearchGroupsTimerTimer();
    void AllGroupsListClick();
    void SubscribedGroupsListClick();
    void PageControlChange();
    void AllGroupsListDblClick();
    void btnSubscribeClick();
    void btnRemoveClick();
    void btnNewServerClick();
    void btnServerPropertiesClick();
    void btnDeleteServerClick();
    void btnFetchGroupsClick();

    void done(int result) override;

  signals:
    // The progress window shows a new count of groups received.
    void GroupCountShown(int count);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    QWidget* CreateLeftPanel();
    QWidget* CreateRightPanel();
    void FormCreate();
    void FormClose();
    QListWidgetItem* AddServerRow(const QString& name);
    QListWidgetItem* SelectedRow() const;
    std::string SelectedServerName() const;
    QString SearchText() const;
    void SetSearchTextQuietly(const QString& text);
    void RunGroupListRetrieval(const std::string& server);
    void MarkSubscribed();
    void ShowGroupCount();

    const cAppPaths paths_;
    TServerStore& store_;
    TUserPrompts& prompts_;
    DialogRunner runDialog_;
    TPasswordVault vault_;

    std::shared_ptr<const Names> AllGroups;
    Names SubscribedGroups;
    std::string GroupsFile;
    bool serversChanged_ = false;
    bool subscriptionsChanged_ = false;
    bool settingSearchText_ = false;
    bool retrieving_ = false;
    bool closing_ = false;
    QString filteredText_; // the name box's text at the last filter run

    QListWidget* ServersList = nullptr;
    QPushButton* btnNewServer = nullptr;
    QPushButton* btnServerProperties = nullptr;
    QPushButton* btnDeleteServer = nullptr;
    TEdit97* edtSearch = nullptr;
    QTabWidget* PageControl = nullptr;
    QListView* AllGroupsList = nullptr;
    QListView* SubscribedGroupsList = nullptr;
    TGroupListModel* allGroupsModel_ = nullptr;
    TGroupListModel* subscribedGroupsModel_ = nullptr;
    QLabel* lblGroupCount = nullptr; // "1,234 of 150,000 groups"
    QPushButton* btnSubscribe = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnFetchGroups = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* SearchGroupsTimer = nullptr;
};
