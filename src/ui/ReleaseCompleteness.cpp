/*
 * Sorts a release into one of three states from its file counters and its rows, and turns a state
 * into an icon or a sentence for the list. CompletenessOf finds the state; CompletenessIcon and
 * CompletenessText take it as given and do not check it against the release.
 */
#include "ui/ReleaseCompleteness.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

bool IsIncompleteFile(const cBinaryRow& row) {
    return !row.Info.IsComplete();
}

eReleaseCompleteness CompletenessOf(const cRelease& release,
                                    const std::vector<const cBinaryRow*>& rows) {
    // The counters decide before any row is looked at: 3 files seen of 5 announced gives
    // FilesMissing, even when one of the three lacks parts.
    if (release.FilesSeen < release.FilesAnnounced) {
        return eReleaseCompleteness::FilesMissing;
    }
    const bool incomplete =
        std::any_of(release.Files.begin(), release.Files.end(), [&rows](uint32_t file) {
            // Files holds indexes into rows. One past the end is passed over, so it does not make
            // the release incomplete.
            return file < rows.size() && IsIncompleteFile(*rows[file]);
        });
    return incomplete ? eReleaseCompleteness::SomeIncomplete : eReleaseCompleteness::AllComplete;
}

namespace {

// A dot in the colour of the state: full green, half amber, a red ring.
QIcon MakeDot(eReleaseCompleteness completeness) {
    constexpr int kSize = 12;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A margin of 2 pixels on each side leaves a circle 8 pixels wide, with room for the pen,
    // which draws half its width outside.
    const QRectF dot(2.0, 2.0, kSize - 4.0, kSize - 4.0);
    switch (completeness) {
    case eReleaseCompleteness::AllComplete:
        painter.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 1.0));
        painter.setBrush(QColor(0x43, 0xa0, 0x47));
        painter.drawEllipse(dot);
        break;
    case eReleaseCompleteness::SomeIncomplete:
        painter.setPen(QPen(QColor(0xef, 0x8f, 0x00), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot);
        painter.setBrush(QColor(0xff, 0xb3, 0x00));
        // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: a start of
        // 90 is the top, and a span of 180 fills the left half.
        painter.drawPie(dot, 90 * 16, 180 * 16);
        break;
    case eReleaseCompleteness::FilesMissing:
        painter.setPen(QPen(QColor(0xc6, 0x28, 0x28), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot);
        break;
    }
    // The painter has to let go of the pixmap before the icon copies it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon CompletenessIcon(eReleaseCompleteness completeness) {
    // Drawn at the first call, since a QPixmap needs the running application. The entries must
    // stand in the order of the enum, whose value is the index below.
    static const QIcon icons[] = {MakeDot(eReleaseCompleteness::AllComplete),
                                  MakeDot(eReleaseCompleteness::SomeIncomplete),
                                  MakeDot(eReleaseCompleteness::FilesMissing)};
    return icons[static_cast<int>(completeness)];
}

QString CompletenessText(eReleaseCompleteness completeness, const cRelease& release) {
    switch (completeness) {
    case eReleaseCompleteness::AllComplete:
        return QCoreApplication::translate("TReleaseListModel", "All %n files complete", nullptr,
                                           release.FilesSeen);
    case eReleaseCompleteness::SomeIncomplete:
        return QCoreApplication::translate("TReleaseListModel",
                                           "Some files incomplete; par2 may repair them");
    case eReleaseCompleteness::FilesMissing:
        return QCoreApplication::translate("TReleaseListModel", "%1 of %2 files posted")
            .arg(release.FilesSeen)
            .arg(release.FilesAnnounced);
    }
    return {};
}
