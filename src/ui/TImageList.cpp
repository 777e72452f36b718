/*
 * Keeps icons in the order they were added, so an index stays valid when more are appended.
 */
#include "ui/TImageList.h"

int TImageList::Add(const QIcon& icon) {
    icons_.append(icon);
    return Count() - 1;
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return icons_.at(index);
}

QPixmap TImageList::Pixmap(int index) const {
    const QIcon icon = Icon(index);
    return icon.isNull() ? QPixmap() : icon.pixmap(imageSize_);
}
