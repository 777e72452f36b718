#include "ui/TComboBoxEx.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace {

// Draws the drop-down rows with the toolkit's item look at a fixed height.
class TFixedHeightDelegate : public QStyledItemDelegate {
  public:
    explicit TFixedHeightDelegate(const TComboBoxEx* combo)
        : QStyledItemDelegate(nullptr), combo_(combo) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(combo_->ItemHeight(), option.fontMetrics.height()));
        return size;
    }

  private:
    const TComboBoxEx* combo_;
};

} // namespace

TComboBoxEx::TComboBoxEx(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(kDropDownCount);
    auto* delegate = new TFixedHeightDelegate(this);
    delegate->setParent(this);
    setItemDelegate(delegate);
    // Connected after QComboBox's own handler, so this runs once the base
    // class has made its automatic choice of the first item.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
    connect(this, &QComboBox::activated, this, [this](int) { emit Click(); });
}

void TComboBoxEx::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}

void TComboBoxEx::SetImgIndexes(const QStringList& indexes) {
    imgIndexes_ = indexes;
    UpdateImages();
}

void TComboBoxEx::SetImages(const TImageList& images) {
    images_ = images;
    setIconSize(images_.ImageSize());
    UpdateImages();
}

void TComboBoxEx::SetShowImages(bool show) {
    showImages_ = show;
    UpdateImages();
}

void TComboBoxEx::SetItemHeight(int height) {
    itemHeight_ = height;
    if (view() != nullptr) {
        view()->doItemsLayout();
    }
}

void TComboBoxEx::AddItem(const QString& text, int imageIndex) {
    // The index goes in first so the new row gets its image when it appears.
    while (imgIndexes_.size() < count()) {
        imgIndexes_.append(QStringLiteral("0"));
    }
    imgIndexes_.append(QString::number(imageIndex));
    addItem(text);
}

void TComboBoxEx::ClearItems() {
    clear();
    imgIndexes_.clear();
}

QString TComboBoxEx::Value() const {
    return currentIndex() < 0 ? QString() : currentText();
}

int TComboBoxEx::ImageIndexOf(int item) const {
    if (!showImages_ || images_.IsEmpty() || item < 0 || item >= count()) {
        return -1;
    }
    int index = 0;
    if (item < imgIndexes_.size()) {
        bool ok = false;
        index = imgIndexes_.at(item).trimmed().toInt(&ok);
        if (!ok) {
            index = 0;
        }
    }
    return index < images_.Count() ? index : -1;
}

void TComboBoxEx::RowsInserted(int first, int last) {
    if (first == 0 && last + 1 == count()) {
        setCurrentIndex(-1);
    }
    UpdateImages();
}

// The images live in the items' decoration, so the toolkit draws them both
// in the closed box and in the drop-down list.
void TComboBoxEx::UpdateImages() {
    for (int item = 0; item < count(); ++item) {
        setItemIcon(item, images_.Icon(ImageIndexOf(item)));
    }
}
