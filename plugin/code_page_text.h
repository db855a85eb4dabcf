#pragma once
// Folder names in a Windows code page: the one the "A" file and registry functions take (the
// system's, GetACP()). Windows only.

#include <string>

// The UTF-8 text in the code page; empty when it is not valid UTF-8 or has a character that
// the code page cannot hold. Under a UTF-8 code page the text itself.
std::string InCodePage(const std::string& utf8, unsigned codePage);

// The text without the "\" at its end, however many. In a double-byte code page the second
// byte of a character can be 0x5C too, and such a character is kept whole.
std::string WithoutTrailingSeparators(std::string text, unsigned codePage);
