/*
 * Builds a flat multi-select list whose header takes clicks and shows a sort arrow while the view
 * itself does no sorting.
 */
#include "ui/ReportList.h"

#include <QHeaderView>

QTreeView* NewReportList(QWidget* parent, QAbstractItemModel* model, const int* columnWidths,
                         int columnCount) {
    auto* list = new QTreeView(parent);
    list->setObjectName(QStringLiteral("ListView"));
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // An unfocused list would otherwise show its selection in the style's Inactive colours, which
    // can be hard to see.
    QPalette colours = list->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(colours);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // These two calls must follow setSortingEnabled(false), which switches both header features
    // off.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // The header has sections only once the model is attached, so the widths come after setModel.
    // columnWidths must hold at least columnCount entries.
    for (int column = 0; column < columnCount; ++column) {
        header->resizeSection(column, columnWidths[column]);
    }
    return list;
}
