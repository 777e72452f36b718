#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The download folder holds the user's decoded files and, for a while, the
// program's own work files: the joined article bodies of a running download
// ("dnl<N>.uue") and a decoder's output before it gets its final name
// (".hzdecode<N>.tmp"). Every piece of code that names such a file, or has
// to tell it apart from a download, does it through the names below, so a
// change of naming reaches the downloads browser too.

inline constexpr const char* kScratchFilePrefix = "dnl";
inline constexpr const char* kScratchFileExtension = "uue";

// ".hzdecode<n>.tmp": hidden, and never mistaken for a download.
std::string DecoderTempFileName(int n);

// Whether name (without folder) is one of the program's work files: any
// name ending in ".uue" in any case, or a decoder's temporary name.
bool IsDownloadWorkFile(std::string_view name);

// Whether name is exactly one the program gives its work files
// ("dnl<N>.uue", ".hzdecode<N>.tmp"): stricter than IsDownloadWorkFile, for
// what may be replaced or deleted unasked.
bool IsGivenWorkFileName(std::string_view name);

// Whether name (without folder) is exactly a scratch file's ("dnl<N>.uue"):
// bodies joined in part order, or one body waiting in a part file; not a
// decoder's temporary file, which is written at offsets.
bool IsScratchFileName(std::string_view name);

// The name a decoded file gets for a posted name that is already safe (no
// folder): the same, unless it is a name the program gives its own work
// files ("dnl<N>.uue", ".hzdecode<N>.tmp"), which gets a "_" in front, so
// removing a work file can never remove a download:
//   "dnl4711.uue" -> "_dnl4711.uue";   "holiday.jpg" -> "holiday.jpg".
std::string AvoidWorkFileName(std::string name);

// A decoded file never replaces a file already in the download folder (an
// earlier download, another binary posted under the same name): it takes
// the first free name of this form, n counting from 2, the number going
// before the extension:
//   ("sunrise.png", 2) -> "sunrise (2).png";   ("README", 3) -> "README (3)";
//   ("a.tar.gz", 2) -> "a.tar (2).gz";          (".profile", 2) -> ".profile (2)".
std::string NumberedFileName(const std::string& name, int n);
// How many numbered names are tried before a decode gives up for want of one.
inline constexpr int kMostNumberedNames = 9999;

// What a status adds when a decoded file did not get the name it was posted
// under ("" when it did):
//   "written as 'sunrise (2).png', since 'sunrise.png' is already in the
//   download folder".
std::string TakenNameNote(const std::string& postedPath, const std::string& path);
// The status of a file decoded whole: "File decoded.", or with the note
// above: "File decoded, written as 'sunrise (2).png', since ...".
std::string FileDecodedText(const std::string& postedPath, const std::string& path);

// Renames from to to unless something is at to already (also on a file
// system without an atomic way to say so): 0, or the errno (EEXIST when
// to is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

// The bytes the user may still write into folder, or nothing when the file
// system does not say.
std::optional<int64_t> FreeBytesInFolder(const std::string& folder);

// One decoded file as the downloads browser lists it, or a folder of them
// (a job's folder): one entry whose size is what its files hold.
struct cDownloadedFile {
    std::string Name; // without folder
    int64_t Size = 0;
    TDateTime Modified = 0; // last write, local time
    bool IsFolder = false;
};

// The file at path when it is a download: a file (or a link to one) whose
// name is neither hidden (a leading dot) nor a work file. Nothing for a
// folder, a missing path or anything else.
std::optional<cDownloadedFile> LookUpDownloadedFile(const std::string& path);

// Every download in folder (which ends in "/"), in the order the file
// system gives them; a missing folder gives none.
std::vector<cDownloadedFile> ListDownloadFolder(const std::string& folder);

// The same with the folders in folder: real folders (not links to one, so
// browsing never leaves the download folder), not hidden, each with the
// size of the downloads it holds, folders inside it too.
std::vector<cDownloadedFile> ListDownloadFolderEntries(const std::string& folder);
// The folder at path as ListDownloadFolderEntries lists it; nothing for
// anything else.
std::optional<cDownloadedFile> LookUpDownloadedFolder(const std::string& path);

// The browser's file operations on folder + name. Each returns an empty
// text when done, otherwise why not, e.g.
//   "Unable to delete holiday.jpg: Permission denied".
// A file that is already gone counts as deleted. A rename never replaces
// another file, and a new name must be a plain name: not empty, no "/",
// not "." or "..".
std::string DeleteDownloadedFile(const std::string& folder, const std::string& name);
// A folder with everything in it; a name that is not a folder (any more) is
// refused, so what the user took for a folder is all that goes.
std::string DeleteDownloadedFolder(const std::string& folder, const std::string& name);
std::string RenameDownloadedFile(const std::string& folder, const std::string& oldName,
                                 const std::string& newName);
