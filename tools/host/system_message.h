#pragma once
// The system's own text for a Windows error code, for the host's error lines.

#include <windows.h>

#include <string>

// The message of the code on one line, without the trailing line break; a "%1" in it stands
// for the subject the error is about (a file name, say). Empty when the system has no text.
std::string SystemMessageText(DWORD code, const std::string& subject);

// "error <code>: <text>", or "error <code>" when the system has no text for it.
std::string DescribeSystemError(DWORD code, const std::string& subject);
