#include "ui/TFillingColumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

TFillingColumn::TFillingColumn(QTreeView& list, int column)
    : QObject(&list), list_(list), column_(column), narrowest_(list.header()->sectionSize(column)) {
    list_.viewport()->installEventFilter(this);
    list_.header()->viewport()->installEventFilter(this);
    connect(list_.header(), &QHeaderView::sectionResized, this,
            [this](int resized) { SectionResized(resized); });
}

void TFillingColumn::SetActive(bool active) {
    active_ = active;
    if (active_) {
        Fill();
    }
}

void TFillingColumn::Fill() {
    if (!active_) {
        return;
    }
    QHeaderView* header = list_.header();
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column != column_ && !header->isSectionHidden(column)) {
            others += header->sectionSize(column);
        }
    }
    const int width = std::max(narrowest_, list_.viewport()->width() - others);
    if (header->sectionSize(column_) != width) {
        filling_ = true;
        header->resizeSection(column_, width);
        filling_ = false;
    }
}

bool TFillingColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_.viewport() && event->type() == QEvent::Resize) {
        Fill();
    } else if (watched == list_.header()->viewport()) {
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
