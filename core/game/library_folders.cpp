#include "game/library_folders.h"

#include <cstdio>

namespace {

enum class Token { String, Open, Close, End, Malformed };

// Reads the text's tokens one at a time; never reads past its end.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {
        // A UTF-8 byte-order mark is no part of the text.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            at_ = 3;
        }
    }

    // The next token; a string's text is in text() until the next call.
    Token Next() {
        SkipSpaceAndComments();
        if (at_ == text_.size()) {
            return Token::End;
        }
        const char c = text_[at_++];
        switch (c) {
        case '{':
            return Token::Open;
        case '}':
            return Token::Close;
        case '"':
            return ReadString();
        default:
            return Token::Malformed;
        }
    }

    const std::string& text() const { return string_; }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    void SkipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (IsSpace(text_[at_])) {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // After the opening quote: up to the closing one. \\ and \" stand for the character
    // after the backslash; any other backslash is kept as written.
    Token ReadString() {
        string_.clear();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return Token::String;
            }
            if (c == '\0') {
                return Token::Malformed;
            }
            if (c == '\\' && at_ < text_.size() && (text_[at_] == '\\' || text_[at_] == '"')) {
                string_ += text_[at_++];
            } else {
                string_ += c;
            }
        }
        return Token::Malformed; // the text ended inside the string
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string string_;
};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsNumber(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> ParseLibraryFolders(std::string_view text) {
    std::vector<std::string> libraries;
    Tokens tokens(text);
    // Depth 1 is inside a root block, depth 2 inside one of its blocks; what lies deeper (the
    // games of a library) is read over. Only a root named "libraryfolders" lists libraries.
    int depth = 0;
    bool inListRoot = false;
    bool inLibrary = false;  // the depth-2 block is a numbered library of the list
    std::string libraryPath; // its "path", the first one given
    for (;;) {
        const Token token = tokens.Next();
        if (token == Token::End) {
            return libraries; // a text that ends inside a block breaks that block's library
        }
        if (token == Token::Close) {
            if (depth == 0) {
                return libraries;
            }
            if (depth == 2 && inLibrary && !libraryPath.empty()) {
                libraries.push_back(libraryPath);
            }
            if (depth == 2) {
                inLibrary = false;
            }
            if (depth == 1) {
                inListRoot = false;
            }
            --depth;
            continue;
        }
        if (token != Token::String) {
            return libraries;
        }
        const std::string key = tokens.text();
        const Token value = tokens.Next();
        if (value == Token::Open) {
            if (depth == 0) {
                inListRoot = EqualIgnoringAsciiCase(key, "libraryfolders");
            } else if (depth == 1) {
                inLibrary = inListRoot && IsNumber(key);
                libraryPath.clear();
            }
            ++depth;
        } else if (value == Token::String) {
            if (depth == 1 && inListRoot && IsNumber(key) && !tokens.text().empty()) {
                libraries.push_back(tokens.text());
            } else if (depth == 2 && inLibrary && libraryPath.empty() &&
                       EqualIgnoringAsciiCase(key, "path")) {
                libraryPath = tokens.text();
            }
        } else {
            return libraries;
        }
    }
}

std::vector<std::string> ReadLibraryFolders(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return {};
    }
    // One byte more than the bound tells a file that is too large.
    std::string text(kLargestLibraryFoldersFile + 1, '\0');
    const std::size_t length = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || length > kLargestLibraryFoldersFile) {
        return {};
    }
    text.resize(length);
    return ParseLibraryFolders(text);
}
