#pragma once
// Runs another program of the Windows-side tests (the stand-in host) to its end, with its
// standard output and error in a log file, and hands back its exit code and what it printed.
//
// Header only, so that every Windows-side test program can include it.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

struct ChildRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output; // standard output and error together
};

// Runs command in folder, its output going to log (a log of its own for every run: a program
// that has just ended may still hold the last one open for a moment under Wine). A program
// still running after timeoutMs is ended and fails the test.
inline ChildRun RunChildProcess(std::string command, const std::string& folder,
                                const std::string& log, DWORD timeoutMs) {
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE) << log;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(output);
    EXPECT_TRUE(started) << command;
    if (!started) {
        return run;
    }
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
        ADD_FAILURE() << "the program did not finish: " << command;
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}
