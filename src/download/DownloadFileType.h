#pragma once

#include <string>
#include <string_view>

// The kind of a downloaded file, told by its extension. The values are the
// image indexes of the downloads browser's type icons.
enum TDownloadFileKind {
    dfkOther = 0,
    dfkText = 1,
    dfkArchive = 2,
    dfkImage = 3,
    dfkSound = 4,
    dfkMovie = 5,
    dfkRealPlayer = 6,
    dfkExecutable = 7,
    dfkCount
};

struct cDownloadFileType {
    TDownloadFileKind Kind = dfkOther;
    // "Image", "Text file", ...; for any other kind the lower-cased
    // extension and " file": ".doc file", or " file" for a name without one.
    std::string TypeText;
};

// The type of a file name (without folder), its extension compared in
// lower case: "PHOTO.JPG" and "a.Gif" are images, "notes.NFO" a text file.
cDownloadFileType DownloadFileTypeOf(std::string_view name);

// The lower-cased extension with its dot, ".jpeg"; empty without one.
std::string LowerCaseExtension(std::string_view name);
