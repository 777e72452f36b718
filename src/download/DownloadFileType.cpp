/*
 * Tells a file's kind from the last extension in its name. DownloadFileTypeOf lower-cases that
 * extension and walks a constant table built on first use; an extension found in no row is worked
 * into the text of the "other" kind.
 */
#include "download/DownloadFileType.h"

#include <array>

namespace {

struct cTypeRow {
    TDownloadFileKind kind;
    const char* text;
    std::array<std::string_view, 7> extensions; // unused places stay empty
};

// The first row that holds the extension wins. PNG and WebP are shown by the
// viewer too: today's picture posts carry them as often as JPEG.
const std::array<cTypeRow, 7>& TypeTable() {
    static const std::array<cTypeRow, 7> table = {{
        {dfkExecutable, "Executable", {".com", ".bat", ".exe"}},
        {dfkRealPlayer, "RealPlayer file", {".rm", ".ram"}},
        {dfkMovie, "Movie", {".avi", ".mpg", ".mpeg", ".asf", ".mov"}},
        {dfkSound, "Sound", {".ra", ".wav", ".mid", ".mp3", ".m3u", ".pls"}},
        {dfkImage, "Image", {".gif", ".jpg", ".jpeg", ".bmp", ".ico", ".png", ".webp"}},
        {dfkArchive, "Archive", {".rar", ".zip", ".ace"}},
        {dfkText, "Text file", {".txt", ".nfo", ".diz"}},
    }};
    return table;
}

} // namespace

std::string LowerCaseExtension(std::string_view name) {
    // The last dot counts: "a.tar.gz" gives ".gz", and "name." gives a lone ".".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        // ASCII letters alone are changed, so the result does not depend on the locale and UTF-8
        // bytes pass through untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

cDownloadFileType DownloadFileTypeOf(std::string_view name) {
    const std::string extension = LowerCaseExtension(name);
    for (const cTypeRow& row : TypeTable()) {
        for (std::string_view candidate : row.extensions) {
            // Without the empty test, a name with no extension would equal the first row's unused
            // places and be called an executable.
            if (!candidate.empty() && extension == candidate) {
                return {row.kind, row.text};
            }
        }
    }
    return {dfkOther, extension + " file"};
}
