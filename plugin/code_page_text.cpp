#include "plugin/code_page_text.h"

#include <windows.h>

#include <vector>

std::string InCodePage(const std::string& utf8, unsigned codePage) {
    if (utf8.empty()) {
        return {};
    }
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                               int(utf8.size()), nullptr, 0);
    if (wideLength <= 0) {
        return {};
    }
    // Every valid UTF-8 text is held by a UTF-8 code page as it is; the conversion below does
    // not even accept these flags for it.
    if (codePage == CP_UTF8) {
        return utf8;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(),
                        wideLength);
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                           nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) {
        return {};
    }
    std::string text(std::size_t(length), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, text.data(),
                        length, nullptr, &lossy);
    return lossy ? std::string() : text;
}

std::string WithoutTrailingSeparators(std::string text, unsigned codePage) {
    // Walked from the start, character by character: only from there is a lead byte told
    // apart from a second byte.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size();) {
        const bool pair = IsDBCSLeadByteEx(codePage, BYTE(text[at])) && at + 1 < text.size();
        const std::size_t next = at + (pair ? 2 : 1);
        if (pair || text[at] != '\\') {
            kept = next;
        }
        at = next;
    }
    text.resize(kept);
    return text;
}
