#pragma once

#include <string>
#include <string_view>

// Subjects and authors written in MIME encoded words, as many posting
// programs send them: "=?" charset "?" B or Q "?" text "?=".
//   "=?UTF-8?Q?J=C3=B6rg?= <j@x>"          -> "Jörg <j@x>"
//   "=?UTF-8?B?aG9saWRheQ==?= (1/3)"       -> "holiday (1/3)"
//   "=?UTF-8?Q?a?= =?ISO-8859-1?Q?=E9?="   -> "aé" (the blank between two
//                                            words goes, as the standard says)
//   "=?UTF-8?Q?caf=E9?="                   -> "café": a word said to be UTF-8
//                                            that is not is read as Latin-1
// A word is decoded only when all of it is sound; otherwise it stays as it
// stands, as posted:
//   "=?UTF-8?X?abc?="   unknown encoding    "=?UTF-8?Q?a=Zb?="  bad escape
//   "=?UTF-8?B?ab!c?="  not base64          "=?x-none?Q?abc?="  unknown charset
//   "=?UTF-8?Q?a=0Ab?=" a control character (a line break in a subject)
// Charsets are those Qt knows. Adjacent words of one charset are joined
// before they are read, so a character split across two words (which the
// standard forbids, and posters do all the same) comes out whole.

// Whether text can hold an encoded word at all: the one look the common
// case, a text without any, costs.
inline bool MayHoldEncodedWords(std::string_view text) {
    return text.find("=?") != std::string_view::npos;
}

// Sets out to text with its encoded words decoded, as UTF-8: text outside
// the words is kept as it is when all of text is UTF-8 and read as Latin-1
// when it is not (as the windows read a server's text). Returns false, out
// untouched, when text has no word that decodes: it then reads as posted.
bool DecodeEncodedWords(std::string_view text, std::string& out);
