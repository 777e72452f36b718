#include "ui/TFillingColumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

TFillingColumn::TFillingColumn(QTreeView& list, int column)
    : QObject(&list), viewport_(list.viewport()), header_(list.header()),
      headerViewport_(list.header()->viewport()), column_(column),
      narrowest_(list.header()->sectionSize(column)) {
    viewport_->installEventFilter(this);
    headerViewport_->installEventFilter(this);
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int resized) { SectionResized(resized); });
}

void TFillingColumn::SetActive(bool active) {
    active_ = active;
    if (active_) {
        Fill();
    }
}

void TFillingColumn::Fill() {
    if (!active_ || viewport_ == nullptr || header_ == nullptr) {
        return;
    }
    QHeaderView* header = header_;
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column != column_ && !header->isSectionHidden(column)) {
            others += header->sectionSize(column);
        }
    }
    const int width = std::max(narrowest_, viewport_->width() - others);
    if (header->sectionSize(column_) != width) {
        filling_ = true;
        header->resizeSection(column_, width);
        filling_ = false;
    }
}

// The watched widgets are compared with the ones kept at the start, never
// asked of the list: a list being destroyed still sends its viewports'
// events while it is no longer a list.
bool TFillingColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) {
        Fill();
    } else if (watched == headerViewport_) {
        // A drag of a header's edge, or a double click on it, sizes a
        // section while a button is down on the header.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            buttonDown_ = true;
            break;
        case QEvent::MouseButtonRelease:
            buttonDown_ = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFillingColumn::SectionResized(int /*column*/) {
    if (!filling_ && buttonDown_) {
        active_ = false;
    }
}
