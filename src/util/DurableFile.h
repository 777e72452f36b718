#pragma once

#include <string>
#include <string_view>

// How a file was put in place by ReplaceFileDurably.
struct cReplaceResult {
    bool Replaced = false;     // path now holds the new bytes
    bool FolderSynced = false; // and its rename has reached the disk
    std::string Message;       // why not, when either is false
};

// Puts bytes in path in one step, so that no crash at any instant leaves
// it half written: a fresh file beside it ("path.new") written whole and
// synced, renamed over path, then the folder synced so that the rename is
// on the disk too. When the write or the rename fails, path is as it was
// and the fresh file is gone ("Could not write path.new: No space left on
// device"); when only the folder's sync fails, path already holds the new
// bytes ("Could not sync the folder of path: ...").
cReplaceResult ReplaceFileDurably(const std::string& path, std::string_view bytes);

// Syncs the folder that holds path: a rename in it is on the disk after.
// False with errno set when it could not.
bool SyncFolderOf(const std::string& path);
