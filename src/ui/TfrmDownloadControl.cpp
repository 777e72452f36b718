// The download window's controls over its queue: pause and resume, the
// order of jobs and files, clearing it, and the speed limit of every
// download together.
#include "download/TDownloadQueue.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownload.h"
#include "util/AppOptions.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// The row that shows id, among the jobs and their files; invalid when none.
QModelIndex RowOf(const TDownloadQueueModel& model, uint64_t id) {
    for (int j = 0; j < model.rowCount(); ++j) {
        const QModelIndex job = model.index(j, 0);
        if (model.ItemId(job) == id) {
            return job;
        }
        for (int f = 0; f < model.rowCount(job); ++f) {
            const QModelIndex file = model.index(f, 0, job);
            if (model.ItemId(file) == id) {
                return file;
            }
        }
    }
    return {};
}

} // namespace

void TfrmDownload::CreateMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("mnuDownload"));
    QMenu* queue = menuBar_->addMenu(QStringLiteral("&Queue"));
    QAction* limit = queue->addAction(QStringLiteral("Speed &limit\u2026"));
    limit->setObjectName(QStringLiteral("mnuQueue_SpeedLimit"));
    connect(limit, &QAction::triggered, this, [this] { SpeedLimitClick(); });
    queue->addSeparator();
    QAction* clear = queue->addAction(QStringLiteral("&Clear queue"));
    clear->setObjectName(QStringLiteral("mnuQueue_Clear"));
    connect(clear, &QAction::triggered, this, [this] { ClearQueueClick(); });
    layout()->setMenuBar(menuBar_);
}

QHBoxLayout* TfrmDownload::CreateOrderButtons() {
    auto* row = new QHBoxLayout;
    const struct {
        QPushButton** button;
        const char* name;
        QString text;
        QString tip;
        eQueueMove move;
    } buttons[] = {
        {&btnTop, "btnTop", QStringLiteral("To&p"), QStringLiteral("To the top (Ctrl+Home)"),
         eQueueMove::Top},
        {&btnUp, "btnUp", QStringLiteral("&Up"), QStringLiteral("One place up (Ctrl+Up)"),
         eQueueMove::Up},
        {&btnDown, "btnDown", QStringLiteral("&Down"), QStringLiteral("One place down (Ctrl+Down)"),
         eQueueMove::Down},
        {&btnBottom, "btnBottom", QStringLiteral("&Bottom"),
         QStringLiteral("To the bottom (Ctrl+End)"), eQueueMove::Bottom},
    };
    for (const auto& b : buttons) {
        *b.button = new QPushButton(b.text, this);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        (*b.button)->setToolTip(b.tip);
        (*b.button)->setAutoDefault(false);
        // The list keeps the focus, so the keys go on working after a click.
        (*b.button)->setFocusPolicy(Qt::NoFocus);
        const eQueueMove move = b.move;
        connect(*b.button, &QPushButton::clicked, this, [this, move] { MoveSelected(move); });
        row->addWidget(*b.button);
    }
    row->addStretch(1);
    return row;
}

// Space pauses or resumes, Ctrl with an arrow, Home or End moves the
// selected row. From the list, where the focus usually is, and the window.
bool TfrmDownload::QueueListShortcut(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier) {
        btnPauseClick();
        return true;
    }
    if (key.modifiers() != Qt::ControlModifier) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Up:
        MoveSelected(eQueueMove::Up);
        return true;
    case Qt::Key_Down:
        MoveSelected(eQueueMove::Down);
        return true;
    case Qt::Key_Home:
        MoveSelected(eQueueMove::Top);
        return true;
    case Qt::Key_End:
        MoveSelected(eQueueMove::Bottom);
        return true;
    default:
        return false;
    }
}

void TfrmDownload::SetPauseHandler(std::function<void(bool pause)> handler) {
    pauseHandler_ = std::move(handler);
}

void TfrmDownload::btnPauseClick() {
    if (!pauseHandler_ || showsSummary_) {
        return;
    }
    if (paused_) {
        pauseHandler_(false);
        return;
    }
    if (finishing_) {
        return; // already winding down
    }
    pauseHandler_(true);
}

void TfrmDownload::ShowPausing() {
    // The worker is bound to end: it takes no more files, nor shows the
    // window again.
    finishing_ = true;
    btnPause->setEnabled(false);
    btnStop->setEnabled(false);
    lblStatus->setText(QStringLiteral("Pausing..."));
}

void TfrmDownload::ShowPaused(bool paused) {
    paused_ = paused;
    // A paused queue takes rows again (they wait for Resume); a resumed one
    // has a new worker looking at it.
    finishing_ = false;
    sessionOver_ = false;
    btnPause->setEnabled(true);
    btnPause->setText(paused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    btnPause->setToolTip(paused ? QStringLiteral("Resume the downloads of this queue (Space)")
                                : QStringLiteral("Pause the downloads of this queue, keeping it "
                                                 "(Space)"));
    btnStop->setEnabled(true);
    btnStop->setText(paused ? QStringLiteral("&Close") : QStringLiteral("&Stop"));
    Label1->setText(paused ? QStringLiteral("Downloads paused")
                           : QStringLiteral("Downloading and combining posts..."));
    lblStatus->setText(paused ? QStringLiteral("Paused") : QStringLiteral("Resuming..."));
    if (paused) {
        lblTransfer->clear();
        bytesPerSecond_ = -1;
        transferRate_ = 0.0;
        queueModel_->SetSpeed(-1);
        // The file in progress waits again and starts from its first article.
        queueModel_->SetFileProgress(0, 0);
        totals_.Dropped();
        ShowTotals();
        ProgressBar->setValue(0);
    }
}

void TfrmDownload::ClearQueueClick() {
    const bool yes = AskYesNo(QStringLiteral(
        "Are you certain you wish to remove every job that waits from the queue list?"));
    if (yes) {
        // A job the worker is fetching a file of stays; it ends as usual.
        for (const cDownloadJob& job : queue_->Jobs()) {
            const bool busy =
                std::any_of(job.Files.begin(), job.Files.end(), [](const cJobFile& file) {
                    return file.State == eJobFileState::Downloading;
                });
            if (!job.Ended() && !busy) {
                RemoveFromQueue(job.Id);
            }
        }
        ShowTotals();
    }
    if (deleteWhenIdle_) {
        deleteLater();
    }
}

void TfrmDownload::SpeedLimitClick() {
    cAppOptions options = cAppOptions::Read(optionsFile_);
    ++promptDepth_;
    const std::optional<int> limit = prompts_.AskNumber(
        this, QStringLiteral("Speed limit of all downloads together, in KB/s (0 for none):"),
        options.SpeedLimitKB, 0, std::numeric_limits<int32_t>::max());
    --promptDepth_;
    if (limit && *limit != options.SpeedLimitKB) {
        options.SpeedLimitKB = *limit;
        std::string error;
        if (options.Write(optionsFile_, error)) {
            emit SpeedLimitChanged();
        } else {
            prompts_.ShowError(this, QString::fromStdString(error));
        }
    }
    if (deleteWhenIdle_) {
        deleteLater();
    }
}

void TfrmDownload::MoveSelected(eQueueMove move) {
    const QModelIndex current = QueueList->selectionModel()->currentIndex();
    // A top row moves its job (a file queued by itself names its file).
    const bool file = current.parent().isValid();
    const cDownloadJob* job = queueModel_->JobAt(current);
    if (!current.isValid() || !job) {
        return;
    }
    const uint64_t id = file ? queueModel_->ItemId(current) : job->Id;
    const uint64_t shown = queueModel_->ItemId(current);
    const std::optional<std::size_t> at = queue_->IndexOf(id);
    if (!at) {
        return;
    }
    const std::size_t last = queue_->SiblingCount(id) - 1;
    std::size_t to = *at;
    switch (move) {
    case eQueueMove::Up:
        to = *at == 0 ? 0 : *at - 1;
        break;
    case eQueueMove::Down:
        to = std::min(*at + 1, last);
        break;
    case eQueueMove::Top:
        to = 0;
        break;
    case eQueueMove::Bottom:
        to = last;
        break;
    }
    if (to == *at) {
        return;
    }
    if (file ? !queue_->MoveFile(id, to) : !queue_->Move(id, to)) {
        return;
    }
    queueModel_->Refresh();
    // The row follows its job or file to its new place.
    const QModelIndex moved = RowOf(*queueModel_, shown);
    if (moved.isValid()) {
        QueueList->selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    }
}
