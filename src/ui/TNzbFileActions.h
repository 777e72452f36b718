#pragma once

#include "assembly/cBinaryRow.h"

#include <QString>
#include <string>
#include <vector>

class QWidget;
class TDownloadQueues;
class TUserPrompts;

// The main window's NZB commands: "Save as NZB..." writes the selected
// rows to a file the user names; "Open NZB..." and a dropped file queue
// the files an NZB lists on the chosen server's download queue as one job,
// in a folder named after the NZB file. What went
// wrong is shown in a message box; what went well comes back as a status
// text.
class TNzbFileActions {
  public:
    TNzbFileActions(TUserPrompts& prompts, TDownloadQueues& queues)
        : prompts_(prompts), queues_(queues) {}

    // Asks for a file name, starting in folder with a name made from the
    // first row's file ("holiday.jpg (1/5)" -> "holiday.nzb"), and writes
    // rows (listed in group) to it. The status text, empty when the user
    // cancelled or the write failed.
    // A suggestedName ("holiday.nzb") takes the place of the name made from
    // the first row.
    QString SaveAsNzb(QWidget* parent, const std::vector<cBinaryRow>& rows,
                      const std::string& group, const QString& folder,
                      const QString& suggestedName = QString());
    // One NZB file per release, named after it ("holiday.nzb"), in a folder
    // the user picks starting at folder; a name already taken there gets
    // " (2)", " (3)"... The status text, empty when cancelled or nothing
    // was written.
    struct cNamedRows {
        QString Name;
        std::vector<cBinaryRow> Rows;
    };
    QString SaveReleasesAsNzb(QWidget* parent, const std::vector<cNamedRows>& releases,
                              const std::string& group, const QString& folder);
    // That name for the rows.
    static QString SuggestedNzbName(const std::vector<cBinaryRow>& rows);

    // Asks for an NZB file and queues it (QueueNzbFile).
    QString OpenNzb(QWidget* parent, const std::string& server);
    // Reads path and queues its files on server; the status text, empty
    // when nothing was queued.
    QString QueueNzbFile(QWidget* parent, const std::string& server, const QString& path);

    // The same for files handed to the program (its command line, a second
    // start): on server, or when none is chosen on one of servers, the only
    // one without asking, else the one the user picks (asked once for all
    // paths). The status texts of what was queued.
    QStringList QueueNzbFilesAsking(QWidget* parent, const std::string& server,
                                    const std::vector<std::string>& servers,
                                    const QStringList& paths);

    // ".nzb" or ".nzb.gz", in any letter case: the files a drop takes.
    static bool IsNzbFileName(const QString& path);

  private:
    // Writes rows to path; the number of binaries written, 0 after an error
    // shown (a part without message-id is shown, the rest written).
    int WriteRows(QWidget* parent, const std::vector<cBinaryRow>& rows, const std::string& group,
                  const QString& path);

    TUserPrompts& prompts_;
    TDownloadQueues& queues_;
};
