#pragma once

#include "util/ColumnSizes.h"

#include <QHeaderView>
#include <algorithm>

// The column widths of a list's header, for the column-width ini helpers.
class THeaderColumnWidths : public IColumnWidths {
  public:
    explicit THeaderColumnWidths(QHeaderView* header) : header_(header) {}
    int ColumnCount() const override { return header_->count(); }
    int ColumnWidth(int column) const override { return header_->sectionSize(column); }
    void SetColumnWidth(int column, int width) override {
        header_->resizeSection(column, std::max(width, 0));
    }

  private:
    QHeaderView* header_;
};
