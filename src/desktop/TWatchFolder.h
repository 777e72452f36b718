#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>

// Watches one folder for NZB files (".nzb", ".nzb.gz") that someone drops
// there (a browser's download, a script). A file is taken only once it has
// settled: two looks one settle interval apart found the same size and
// time, so one still being written waits. A file taken is handed to the
// queue callback; once it is queued it moves into the subfolder "queued"
// (a free name there when one of its name is already queued). A file the
// callback refuses stays where it is and is tried again only after it
// changes.
class TWatchFolder : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultSettleMs = 2000;
    static constexpr const char* kQueuedFolder = "queued";

    // queue: true when the file's binaries were queued.
    using QueueFile = std::function<bool(const QString& path)>;

    TWatchFolder(QString folder, QueueFile queue, int settleMs = kDefaultSettleMs,
                 QObject* parent = nullptr);

    void Start();
    void Stop();
    bool Running() const { return timer_.isActive(); }
    const QString& Folder() const { return folder_; }

    // One look at the folder now (the timer calls it every settle interval).
    void Scan();

  signals:
    // After each look, with how many files it took.
    void Scanned(int taken);
    // Something the user should hear of: a file that could not be moved,
    // a folder that cannot be read.
    void ProblemFound(const QString& text);

  private:
    struct cSeen {
        qint64 Size = -1;
        QDateTime Modified;
        bool Refused = false; // the callback said no to this very state
    };
    bool MoveToQueued(const QString& path);

    QString folder_;
    QueueFile queue_;
    QTimer timer_;
    std::map<QString, cSeen> seen_; // by file name, from the last look
    bool folderProblemShown_ = false;
    // The callback may show a message box, whose event loop runs the timer
    // again; that look is skipped.
    bool scanning_ = false;
};
