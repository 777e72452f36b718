#include "ui/TfrmDownload.h"

#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "postprocess/TPostProcessIntake.h"
#include "ui/AppImages.h"
#include "ui/DownloadFigures.h"
#include "ui/FormFont.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmErrorDisplay.h"
#include "util/IniFile.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <unistd.h>

namespace {

const QColor kNavy(0, 0, 128);

// Texts arrive as bytes in whatever the poster used; most are UTF-8, and
// anything else is shown byte for byte rather than with replacement marks.
QString ToQString(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                 bool navy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (navy) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kNavy);
        label->setPalette(palette);
    }
    return label;
}

// A caption followed by a horizontal line up to the right edge.
QHBoxLayout* NewHeading(QWidget* parent, const char* labelName, const char* lineName,
                        const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(NewLabel(parent, labelName, text, FormFont(), false));
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(lineName));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line, 1);
    return row;
}

} // namespace

TfrmDownload::TfrmDownload(std::string optionsFile, TUserPrompts& prompts,
                           std::shared_ptr<TDownloadQueue> queue)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      optionsFile_(std::move(optionsFile)), prompts_(prompts),
      queue_(queue ? std::move(queue) : std::make_shared<TDownloadQueue>()) {
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral(" Fetching posts"));
    setWindowIcon(ApplicationIcon());
    // A download window left open must not keep the program running once
    // the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(FormFont());
    CreateControls();
    // The designed sizes suit an 8-point font; with the desktop's font the
    // headings and labels may need more room, and they get it.
    const QSize needed = layout()->minimumSize();
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).expandedTo(needed));
    resize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(minimumSize()));
    FormCreate();
    clock_.start();
}

// The model stops listening to the queue before the gate it posts through
// goes (children would go after the members).
TfrmDownload::~TfrmDownload() {
    QueueList->setModel(nullptr);
    delete queueModel_;
}

void TfrmDownload::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(DownloadImage());
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    lblAccount = NewLabel(this, "lblAccount", QStringLiteral("Account name"), HeadingFont(), true);
    Label1 = NewLabel(this, "Label1", QStringLiteral("Downloading and combining posts..."),
                      HeadingFont(), false);
    titles->addWidget(lblAccount);
    titles->addWidget(Label1);
    top->addLayout(titles, 1);
    layout->addLayout(top);

    layout->addLayout(NewHeading(this, "Label11", "Bevel2", QStringLiteral("Message info")));
    auto* info = new QGridLayout;
    info->setColumnStretch(1, 1);
    info->setHorizontalSpacing(8);
    const struct {
        const char* captionName;
        QString caption;
        const char* valueName;
        QLabel** value;
    } rows[] = {
        {"Label3", QStringLiteral("Subject:"), "lblSubject", &lblSubject},
        {"Label9", QStringLiteral("Newsgroup:"), "lblNewsgroup", &lblNewsgroup},
        // Shown as "Date&time:"; these labels take their text literally.
        {"Label7", QStringLiteral("Date&time:"), "lblDateTime", &lblDateTime},
        {"Label4", QStringLiteral("Total size:"), "lblSize", &lblSize},
    };
    int row = 0;
    for (const auto& r : rows) {
        QLabel* caption = NewLabel(this, r.captionName, r.caption, FormFont(), false);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *r.value = NewLabel(this, r.valueName, QString(), BoldFont(), true);
        // A long subject must not widen the window.
        (*r.value)->setMinimumWidth(1);
        (*r.value)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        info->addWidget(caption, row, 0);
        info->addWidget(*r.value, row, 1);
        ++row;
    }
    layout->addLayout(info);

    lblStatus =
        NewLabel(this, "lblStatus", QStringLiteral("Connecting to server..."), FormFont(), true);
    lblStatus->setMinimumWidth(1);
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lblStatus);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    lblTotals = NewLabel(this, "lblTotals", QString(), FormFont(), true);
    lblTransfer = NewLabel(this, "lblTransfer", QString(), FormFont(), true);
    for (QLabel* label : {lblTotals, lblTransfer}) {
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(label);
    }
    auto* endRow = new QHBoxLayout;
    lblSummary = NewLabel(this, "lblSummary", QString(), BoldFont(), false);
    lblSummary->setWordWrap(true);
    lblSummary->setMinimumWidth(1);
    lblSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnStop = new QPushButton(QStringLiteral("&Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setIcon(SmallImages().Icon(aiStop));
    btnStop->setToolTip(QStringLiteral("Stop the downloads of this queue (Escape)"));
    btnStop->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    btnPause = new QPushButton(QStringLiteral("&Pause"), this);
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnPause->setToolTip(QStringLiteral("Pause the downloads of this queue, keeping it (Space)"));
    btnPause->setAutoDefault(false);
    connect(btnPause, &QPushButton::clicked, this, [this] { btnPauseClick(); });
    endRow->addWidget(lblSummary, 1);
    endRow->addWidget(btnPause, 0, Qt::AlignTop);
    endRow->addWidget(btnStop, 0, Qt::AlignTop);
    layout->addLayout(endRow);

    layout->addLayout(NewHeading(this, "Label2", "Bevel1", QStringLiteral("Queued Posts")));
    QueueList = new QTreeView(this);
    QueueList->setObjectName(QStringLiteral("QueueList"));
    queueModel_ = new TDownloadQueueModel(queue_, gate_, this);
    QueueList->setModel(queueModel_);
    QueueList->setColumnWidth(TDownloadQueueModel::colNewsgroup, 100);
    QueueList->setColumnWidth(TDownloadQueueModel::colSubject, 160);
    QueueList->header()->setStretchLastSection(true);
    // A job's files beneath it.
    QueueList->setRootIsDecorated(true);
    QueueList->setUniformRowHeights(true);
    QueueList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QueueList->setSelectionBehavior(QAbstractItemView::SelectRows);
    QueueList->setIconSize(SmallImages().ImageSize());
    // The selection stays as visible when the list loses the focus.
    QPalette palette = QueueList->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    QueueList->setPalette(palette);
    QueueList->installEventFilter(this);
    // A row dragged within the list moves its job or file (the model
    // changes the queue's order).
    QueueList->setDragDropMode(QAbstractItemView::InternalMove);
    QueueList->setDefaultDropAction(Qt::MoveAction);
    QueueList->setDropIndicatorShown(true);
    // The queue with its order buttons, and the jobs that ended.
    auto* queuePage = new QWidget(this);
    auto* queueLayout = new QVBoxLayout(queuePage);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->addWidget(QueueList, 1);
    queueLayout->addLayout(CreateOrderButtons());
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabsQueue"));
    tabs_->addTab(queuePage, QStringLiteral("&Queue"));
    tabs_->addTab(CreateHistoryPage(), QStringLiteral("&History"));
    layout->addWidget(tabs_, 1);
    CreateMenu();
}

// The size of the last session, the designed size when there was none.
void TfrmDownload::FormCreate() {
    TIniFile ini(optionsFile_);
    const int height = ini.ReadInteger(kSection, "Height", this->height());
    const int width = ini.ReadInteger(kSection, "Width", this->width());
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    CentreOnScreen();
}

void TfrmDownload::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmDownload::SetCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
}

void TfrmDownload::SetFailureHandler(std::function<bool(const std::string&)> handler) {
    failureHandler_ = std::move(handler);
}

void TfrmDownload::closeEvent(QCloseEvent* event) {
    FormClose();
    // Closing only hides the window; its owner deletes it once the worker
    // has ended, or it goes now when it stayed only for its summary.
    event->accept();
    if (showsSummary_) {
        DeleteWhenIdle();
    }
}

void TfrmDownload::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnStopClick();
        return;
    }
    if (QueueListShortcut(*event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmDownload::btnStopClick() {
    // Jobs becoming their content stop where they are, their files as they
    // were; the window stays to show them stopped.
    const bool stoppedJobs = postProcessStop_ && PostProcessing() && postProcessStop_();
    if (sessionOver_ || showsSummary_) {
        if (!stoppedJobs) {
            close();
        }
        return;
    }
    if (pauseHandler_) {
        // The queue stays as it is, paused; a paused window's Stop closes
        // it and the queue waits for Resume all.
        if (paused_) {
            if (!stoppedJobs) {
                close();
            }
        } else if (!finishing_) {
            btnPauseClick();
        }
        return;
    }
    if (finishing_) {
        return; // asked already, or the worker is winding down by itself
    }
    finishing_ = true;
    if (closeHandler_) {
        closeHandler_();
    }
    btnStop->setEnabled(false);
    lblStatus->setText(QStringLiteral("Stopping..."));
}

void TfrmDownload::ShowSummary(const cRunSummary& run) {
    showsSummary_ = true;
    btnPause->setEnabled(false);
    sessionOver_ = true;
    Label1->setText(run.Stopped ? QStringLiteral("Downloads stopped")
                                : QStringLiteral("Downloads finished"));
    lblSummary->setText(SummaryText(run));
    ShowStopOrClose();
    btnStop->setEnabled(true);
    // The speed was the download's; with nothing moving, it would mislead.
    lblTransfer->clear();
}

void TfrmDownload::FormClose() {
    if (pauseHandler_ && !sessionOver_) {
        // The queue is kept, paused (the owner keeps the window hidden
        // while jobs wait, and Resume all shows it again).
        if (!paused_ && !finishing_) {
            pauseHandler_(true);
        }
    } else {
        finishing_ = true;
        if (closeHandler_) {
            closeHandler_();
        }
    }
    TIniFile ini(optionsFile_);
    if ((!ini.WriteInteger(kSection, "Height", height()) ||
         !ini.WriteInteger(kSection, "Width", width())) &&
        !sizeErrorShown_) {
        // Once per window: the worker closes it again when it finishes.
        sizeErrorShown_ = true;
        // Posted: the worker may be waiting for this close, and a message
        // box must not keep it (or a program closing down) waiting.
        const QString error = QString::fromStdString(ini.LastError());
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                ++promptDepth_;
                prompts_.ShowError(this, error);
                --promptDepth_;
                if (deleteWhenIdle_) {
                    deleteLater();
                }
            },
            Qt::QueuedConnection);
    }
}

void TfrmDownload::RequestStop() {
    finishing_ = true;
    if (closeHandler_) {
        closeHandler_();
    }
}

void TfrmDownload::DeleteWhenIdle() {
    closeHandler_ = nullptr;
    pauseHandler_ = nullptr;
    postProcessStop_ = nullptr;
    if (promptDepth_ > 0) {
        deleteWhenIdle_ = true;
    } else {
        deleteLater();
    }
}

// The confirmation carries its own caption and a warning sign; prompts a
// test hands in answer it through AskYesNo, which has neither.
bool TfrmDownload::AskYesNo(const QString& text) {
    ++promptDepth_;
    bool yes = false;
    if (&prompts_ == &DefaultUserPrompts()) {
        yes = QMessageBox::warning(this, QStringLiteral("Delete Confirmation"), text,
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    } else {
        yes = prompts_.AskYesNo(this, text);
    }
    --promptDepth_;
    return yes;
}

bool TfrmDownload::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QueueList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            QueueListKeyDown(Qt::Key_Delete);
            return true;
        }
        if (QueueListShortcut(*key)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmDownload::QueueListKeyDown(int key) {
    // Nothing selected: nothing to ask about (the question would name rows
    // the user did not pick).
    if (key != Qt::Key_Delete || !QueueList->selectionModel()->hasSelection()) {
        return;
    }
    const bool yes = AskYesNo(QStringLiteral(
        "Are you certain you wish to delete the selected item(s) from the queue list?"));
    if (yes) {
        // Read the selection after the answer: the worker may have taken
        // the first file meanwhile. Jobs and files are named by Id; one the
        // worker took since is left alone. A job's row removes it with its
        // files, a file's row that file.
        std::vector<uint64_t> ids;
        for (const QModelIndex& index : QueueList->selectionModel()->selectedRows()) {
            ids.push_back(queueModel_->ItemId(index));
        }
        for (const uint64_t id : ids) {
            RemoveFromQueue(id);
        }
        ShowTotals();
    }
    if (deleteWhenIdle_) {
        deleteLater();
    }
}

// What waits of a job or a file leaves the totals with it; a job that
// never started gives its empty folder back.
void TfrmDownload::RemoveFromQueue(uint64_t id) {
    std::vector<int64_t> waiting;
    std::string emptyFolder;
    std::string unstartedJob; // its folder
    for (const cDownloadJob& job : queue_->Jobs()) {
        const bool whole = job.Id == id;
        for (const cJobFile& file : job.Files) {
            if ((whole || file.Binary.Id == id) && file.State == eJobFileState::Waiting) {
                waiting.push_back(file.Binary.Info.TotalSize);
            }
        }
        if (whole && job.HasFolder() && job.State == eJobState::Queued) {
            emptyFolder = downloadFolder_ + job.Folder;
            unstartedJob = job.Folder;
        }
    }
    if (!queue_->Remove(id)) {
        return;
    }
    for (const int64_t size : waiting) {
        totals_.Unqueued(size);
    }
    // Nothing of it was fetched, so nothing of it will be post-processed.
    if (intake_ && !unstartedJob.empty()) {
        intake_->Forget(unstartedJob);
    }
    if (!emptyFolder.empty() && !downloadFolder_.empty()) {
        // Only an empty folder goes: rmdir refuses any other.
        ::rmdir(emptyFolder.c_str());
    }
}

void TfrmDownload::QueueRows(const std::vector<cQueuedBinary>& rows) {
    QueueJobs(SingleFileJobs(rows));
}

void TfrmDownload::QueueJobs(std::vector<cDownloadJob> jobs) {
    for (cDownloadJob& job : jobs) {
        for (const cJobFile& file : job.Files) {
            totals_.Queued(file.Binary.Info.TotalSize);
        }
        queue_->AppendJob(std::move(job));
    }
    ShowTotals();
}

void TfrmDownload::CountRestoredJobs() {
    for (const cDownloadJob& job : queue_->Jobs()) {
        for (const cJobFile& file : job.Files) {
            if (file.State == eJobFileState::Waiting) {
                totals_.Queued(file.Binary.Info.TotalSize);
            }
        }
    }
    ShowTotals();
}

void TfrmDownload::SetDownloadFolder(std::string folder) {
    downloadFolder_ = std::move(folder);
    queueModel_->SetDownloadFolder(downloadFolder_);
}

void TfrmDownload::EndJobs(bool stopped, bool keptOnDisk) {
    for (const cDownloadJob& job : queue_->EndSession(stopped)) {
        // Stopped, it stays queued on disk to go on with: no history entry,
        // the history is for jobs that ended.
        if (keptOnDisk && job.State == eJobState::Stopped) {
            jobSummaries_.push_back(JobSummaryText(job, downloadFolder_));
            emit JobEnded(ToQString(jobSummaries_.back()));
            continue;
        }
        JobHasEnded(job);
    }
}

void TfrmDownload::JobHasEnded(const cDownloadJob& job) {
    jobSummaries_.push_back(JobSummaryText(job, downloadFolder_));
    emit JobEnded(ToQString(jobSummaries_.back()));
    // A job with a folder becomes its content first (unless it was
    // stopped): it goes to the history once that ended (PostProcessEnded).
    if (jobEndedHandler_ && job.HasFolder() && job.State != eJobState::Stopped) {
        jobEndedHandler_(job);
        return;
    }
    MoveToHistory(job);
}

void TfrmDownload::PostProcessEnded(const cDownloadJob& job) {
    MoveToHistory(job);
    if (showsSummary_) {
        ShowStopOrClose();
    }
}

bool TfrmDownload::PostProcessing() const {
    const std::vector<cDownloadJob> jobs = queue_->Jobs();
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const cDownloadJob& job) { return job.PostProcessing(); });
}

void TfrmDownload::ShowStopOrClose() {
    if (PostProcessing()) {
        btnStop->setText(QStringLiteral("&Stop"));
        btnStop->setIcon(SmallImages().Icon(aiStop));
        btnStop->setToolTip(QStringLiteral("Stop the jobs of this queue that are being verified, "
                                           "repaired or unpacked (Escape)"));
        return;
    }
    btnStop->setText(QStringLiteral("&Close"));
    btnStop->setIcon(QIcon());
    btnStop->setToolTip(QString());
}

void TfrmDownload::SetPostProcessIntake(std::shared_ptr<TPostProcessIntake> intake) {
    intake_ = std::move(intake);
}

void TfrmDownload::SetPostProcessStopHandler(std::function<bool()> handler) {
    postProcessStop_ = std::move(handler);
}

void TfrmDownload::DropEndedJob(const cDownloadJob& job) {
    queue_->TakeEnded(job.Id);
}

void TfrmDownload::SetJobEndedHandler(std::function<void(const cDownloadJob&)> handler) {
    jobEndedHandler_ = std::move(handler);
}

// "3 of 22 files, 45.2 MB of 310.0 MB": the whole queue of this run.
void TfrmDownload::ShowTotals() {
    lblTotals->setText(QStringLiteral("%1 of %2 files, %3 of %4")
                           .arg(totals_.FilesDone())
                           .arg(totals_.Files())
                           .arg(ShortSize(totals_.BytesDone()), ShortSize(totals_.Bytes())));
}

// "850 KB/s over 4 connections, 5 min 20 s left".
void TfrmDownload::ShowTransfer() {
    if (bytesPerSecond_ < 0 || showsSummary_) {
        return;
    }
    QString text = connections_ == 1
                       ? QStringLiteral("%1 over 1 connection").arg(SpeedText(bytesPerSecond_))
                       : QStringLiteral("%1 over %2 connections")
                             .arg(SpeedText(bytesPerSecond_))
                             .arg(connections_);
    if (const std::optional<int64_t> left = totals_.SecondsLeft(bytesPerSecond_)) {
        text += QStringLiteral(", %1 left").arg(DurationText(*left));
    }
    lblTransfer->setText(text);
}

std::vector<cQueuedBinary> TfrmDownload::QueuedRows() const {
    return queue_->Snapshot();
}

int TfrmDownload::QueuedCount() const {
    return static_cast<int>(queue_->Count());
}

void TfrmDownload::PostToUi(std::function<void()> action) {
    if (QThread::currentThread() == thread()) {
        if (!gate_.Closed()) {
            action();
        }
    } else {
        gate_.Post(std::move(action));
    }
}

void TfrmDownload::ShowStatus(const std::string& text) {
    PostToUi([this, text] {
        lblStatus->setText(ToQString(text));
        emit StatusShown(lblStatus->text());
    });
}

// The failures of this window's run go into one report that grows; once the
// user has closed it, the next failure opens a new one. The worker waits:
// the failure handler may ask the user whether to trust a certificate, and
// the next connection depends on the answer.
void TfrmDownload::ShowErrorReport(const std::string& text) {
    gate_.Call([this, text] {
        if (failureHandler_) {
            ++promptDepth_;
            const bool handled = failureHandler_(text);
            --promptDepth_;
            if (handled) {
                return;
            }
        }
        if (report_) {
            report_->AppendText(ToQString(text));
        } else {
            report_ = ::ShowErrorReport(ToQString(text), &prompts_);
        }
    });
}

void TfrmDownload::SetAccountLabel(const std::string& text) {
    PostToUi([this, text] { lblAccount->setText(ToQString(text)); });
}

void TfrmDownload::ShowBinary(const std::string& subject, const std::string& newsgroup,
                              const std::string& dateText, const std::string& sizeText) {
    PostToUi([=, this] {
        lblSubject->setText(ToQString(subject));
        lblNewsgroup->setText(ToQString(newsgroup));
        lblDateTime->setText(ToQString(dateText));
        lblSize->setText(ToQString(sizeText));
    });
}

// QProgressBar counts in int; a larger size is shown in coarser steps.
void TfrmDownload::SetProgressMax(int64_t maximum) {
    PostToUi([this, maximum] {
        progressMax_ = std::max<int64_t>(maximum, 0);
        constexpr int64_t intMax = std::numeric_limits<int>::max();
        progressDivisor_ = progressMax_ / intMax + 1;
        ProgressBar->setRange(0, static_cast<int>(progressMax_ / progressDivisor_));
        // The maximum is set once per binary, as its download begins.
        totals_.Started(progressMax_);
        ShowTotals();
    });
}

void TfrmDownload::SetProgress(int64_t position) {
    const uint64_t file = currentFile_.load();
    PostToUi([this, position, file] {
        ApplyProgress(position);
        queueModel_->SetFileProgress(file, position);
        totals_.Received(position);
        ShowTotals();
    });
}

void TfrmDownload::ApplyProgress(int64_t position) {
    const int64_t clamped = std::clamp<int64_t>(position, 0, progressMax_);
    ProgressBar->setValue(static_cast<int>(clamped / progressDivisor_));
}

std::optional<cQueuedBinary> TfrmDownload::PeekFirstQueued() {
    std::optional<cQueuedBinary> first = queue_->PeekFirst();
    if (!first) {
        // The worker finishes on an empty queue; later rows need a new one
        // (rows that slip in meanwhile are handed on by its owner).
        finishing_ = true;
    }
    return first;
}

void TfrmDownload::RemoveQueued(uint64_t id) {
    if (queue_->Start(id)) {
        currentFile_ = id;
    }
}

std::optional<cQueuedBinary> TfrmDownload::PeekQueued(std::size_t index) {
    if (index == 0) {
        return queue_->PeekFirst();
    }
    std::vector<cQueuedBinary> rows = queue_->Snapshot();
    if (index >= rows.size()) {
        return std::nullopt;
    }
    return std::move(rows[index]);
}

// The figures of the whole download, made into text here; the bar above
// stays the binary's.
void TfrmDownload::ShowTransferRate(double megabytesPerSecond, int connections) {
    PostToUi([this, megabytesPerSecond, connections] {
        transferRate_ = std::max(megabytesPerSecond, 0.0);
        bytesPerSecond_ = transferRate_ * 1024.0 * 1024.0;
        connections_ = connections;
        queueModel_->SetSpeed(bytesPerSecond_);
        ShowTransfer();
    });
}

void TfrmDownload::ShowWindow() {
    PostToUi([this] {
        // Stopped before the session started (the program is closing):
        // the window has nothing to show any more.
        if (finishing_) {
            return;
        }
        show();
        raise();
        activateWindow();
    });
}

// The session is over; the owner closes the window or keeps it for the
// summary once the worker's end reaches it.
void TfrmDownload::CloseWindow() {
    PostToUi([this] {
        finishing_ = true;
        sessionOver_ = true;
        btnStop->setEnabled(false);
    });
}

void TfrmDownload::FileDecoded(const std::string& path) {
    PostToUi([this, path] {
        totals_.Finished();
        ShowTotals();
        ShowTransfer();
        emit FileDecodedOnUiThread(QFile::decodeName(QByteArray::fromStdString(path)));
    });
}

// The queue ends the job when this was its last file; the window then
// keeps its summary. The worker goes on at once.
IDecodedBytesObserver* TfrmDownload::DecodeObserver(const cQueuedBinary& row, bool resumed) {
    return intake_ ? intake_->ObserverFor(row, resumed) : nullptr;
}

void TfrmDownload::BinaryEnded(const cQueuedBinary& row, eJobFileState outcome,
                               const std::string& path,
                               const std::vector<cArticleSourceCount>& sources) {
    // Before the job can end: its post-processing takes the file's verifier.
    if (intake_) {
        intake_->BinaryEnded(row, path);
    }
    std::optional<cDownloadJob> ended = queue_->EndFile(row.Id, outcome, path, sources);
    if (ended) {
        PostToUi([this, job = std::move(*ended)] { JobHasEnded(job); });
    }
}
