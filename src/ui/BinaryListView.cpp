/*
 * Builds the flat, read-only, multi-select view that lists binaries; parent owns the view, while
 * the model is only attached to it.
 */
#include "ui/BinaryListView.h"

#include <QHeaderView>
#include <QTreeView>

QTreeView* NewBinaryListView(QWidget* parent, QAbstractItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setObjectName(QStringLiteral("ListView"));
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Qt then measures one row instead of each, so all rows must be equally high.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    // Some styles grey the selection of an unfocused list, so the Active colours are copied over
    // the Inactive ones. The palette here is a copy and takes effect only through setPalette.
    QPalette colours = view->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(colours);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    return view;
}
