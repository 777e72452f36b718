#pragma once

#include <QTreeView>

// A list in report style as the windows use it: rows without a tree, whole
// rows selected, several at once, the selection as visible when the list
// has lost the focus, and a header whose clicks sort (the owner does the
// sorting) with the designed widths. Editing stays off unless the caller
// turns it on.
QTreeView* NewReportList(QWidget* parent, QAbstractItemModel* model, const int* columnWidths,
                         int columnCount);
