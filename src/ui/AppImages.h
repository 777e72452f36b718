#pragma once

#include "ui/TImageList.h"

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn for it and shipped in its resources, so no
// window depends on the desktop's icon theme.

// Image indexes shared by LargeImages() and SmallImages(): the toolbar,
// the menus and the pickers address their pictures by these.
enum AppImageIndex {
    aiFetchHeaders = 0,
    aiDecode = 1,
    aiBinary = 2, // one binary, e.g. a queued download
    aiServers = 3,
    aiSearch = 4,
    aiAbout = 5,
    aiStop = 6,
    aiBrowseDownloads = 7,
    aiNewsgroup = 8,
    aiImageCount
};

TImageList LargeImages(); // 32 x 32
TImageList SmallImages(); // 16 x 16

// 16 x 16, the downloads browser's file types, indexed by TDownloadFileKind.
TImageList FileTypeImages();

QPixmap WarningImage();     // 32 x 32, the error report window's sign
QPixmap ApplicationImage(); // 32 x 32, the folded newspaper of the about box
QIcon ApplicationIcon();    // the same newspaper at every size, for window icons
QPixmap DownloadImage();    // 32 x 32, the download window's picture
