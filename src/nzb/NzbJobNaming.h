#pragma once

#include "nzb/NzbReader.h"

#include <string>
#include <string_view>

// The name and the password of the job an NZB file becomes. The password
// comes in the file's name, as indexers hand such files out, or in its
// head (cNzbHead):
//   "/x/Holiday{{s3cret}}.nzb"    -> "Holiday", "s3cret"
//   "Holiday {{s3cret}}.nzb.gz"   -> "Holiday", "s3cret" (the blank before goes)
//   "Holiday{{}}.nzb"             -> "Holiday", the head's password (none given)
//   "Holiday{{a}}b.nzb"           -> "Holiday{{a}}b", the head's (not at the end)
//   "Show {{x}} {{y}}.nzb"        -> "Show {{x}}", "y" (the last pair of braces)
// With both, the name's wins: it was given for this very download, so a
// user corrects a head's wrong password by renaming the file. The name
// never keeps the password, so neither does the job's folder.
struct cNzbJobNaming {
    std::string Name;
    std::string Password; // empty when none was given
};

cNzbJobNaming NzbJobNaming(std::string_view path, const cNzbHead& head);

// text with the password that path's file name carries shown as "{{***}}":
// for messages that name the file ("Holiday{{s3cret}}.nzb" -> "Holiday{{***}}.nzb").
std::string WithNzbPasswordMasked(std::string text, std::string_view path);
