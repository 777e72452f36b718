#pragma once

// Decodes the 60 characters of a full uuencoded line (the characters after
// its count character) into 45 bytes with SSSE3, giving exactly what the
// character-by-character loop gives (an invalid character is six 1-bits).
// False when the processor or the build lacks SSSE3; nothing is written then.
bool UUDecodeFullLineSimd(const unsigned char* chars, unsigned char* out);
