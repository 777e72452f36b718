#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

// An indexed set of same-sized images, addressed by the image indexes that
// toolbars, menus and pickers carry. A plain value: copies share the icons.
class TImageList {
  public:
    TImageList() = default;
    explicit TImageList(QSize imageSize) : imageSize_(imageSize) {}

    QSize ImageSize() const { return imageSize_; }
    int Count() const { return static_cast<int>(icons_.size()); }
    bool IsEmpty() const { return icons_.isEmpty(); }

    // Appends the image and returns its index.
    int Add(const QIcon& icon);
    int Add(const QPixmap& pixmap) { return Add(QIcon(pixmap)); }

    // A null icon (or pixmap) for an index outside the list, so a bad index
    // shows no image instead of failing.
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;

  private:
    QSize imageSize_{16, 16};
    QList<QIcon> icons_;
};
