#pragma once

class QAbstractItemModel;
class QTreeView;
class QWidget;

// A list of binaries as the main window and the search window show them: a
// report-style view named "ListView" over model, whole rows selected, several
// at once, read-only, the selection as visible without the focus as with it,
// columns fixed in place.
QTreeView* NewBinaryListView(QWidget* parent, QAbstractItemModel* model);
