/*
 * Fetches the system's text for an error code, flattens it to one line and fills in the subject;
 * DescribeSystemError puts the number in front.
 */
#include "tools/host/system_message.h"

std::string SystemMessageText(DWORD code, const std::string& subject) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER stores a newly allocated pointer here, hence the cast of its
    // address and the LocalFree. It stays null on failure, which LocalFree accepts.
    char* buffer = nullptr;
    // The inserts are left as they stand: the arguments a message expects are not known here.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : "";
    LocalFree(buffer);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    // The search resumes behind the inserted subject, so a subject that itself contains "%1"
    // cannot loop forever.
    for (std::size_t at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + subject.size())) {
        text.replace(at, 2, subject);
    }
    return text;
}

std::string DescribeSystemError(DWORD code, const std::string& subject) {
    const std::string text = SystemMessageText(code, subject);
    return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}
