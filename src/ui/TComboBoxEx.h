#pragma once

#include "ui/TImageList.h"

#include <QComboBox>
#include <QStringList>

// A fixed drop-down list (no typing) that shows a small image beside each
// item. ImgIndexes holds one image index per item as decimal text, in item
// order; an item without an entry shows image 0, an index that is not in
// Images shows none. Unlike a plain QComboBox, filling an empty list selects
// nothing: the owner chooses the item, and Value() stays empty until then.
class TComboBoxEx : public QComboBox {
    Q_OBJECT

  public:
    static constexpr int kDropDownCount = 10;
    static constexpr int kDefaultItemHeight = 16;

    explicit TComboBoxEx(QWidget* parent = nullptr);

    const QStringList& ImgIndexes() const { return imgIndexes_; }
    void SetImgIndexes(const QStringList& indexes);
    const TImageList& Images() const { return images_; }
    void SetImages(const TImageList& images);
    bool ShowImages() const { return showImages_; }
    void SetShowImages(bool show);

    // The row height of the drop-down list; never less than the font needs.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    // Appends an item together with its image index; ClearItems() empties
    // both lists, so the two stay in step.
    void AddItem(const QString& text, int imageIndex);
    void ClearItems();

    // Text of the selected item, empty when nothing is selected.
    QString Value() const;

    // The image index drawn beside an item, -1 when it shows no image.
    int ImageIndexOf(int item) const;

    void showPopup() override;

  signals:
    // The user picked an item (by mouse or keyboard), even the current one.
    void Click();
    // The list is about to drop down: the owner may bring its items up to
    // date first.
    void DropDown();

  private:
    void RowsInserted(int first, int last);
    void UpdateImages();

    QStringList imgIndexes_;
    TImageList images_;
    bool showImages_ = true;
    int itemHeight_ = kDefaultItemHeight;
};
