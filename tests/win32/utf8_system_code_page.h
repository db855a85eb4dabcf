#pragma once
// A module made to see a system whose code page is UTF-8 (Windows' "Use Unicode UTF-8 for
// worldwide language support"): its imports of GetACP and WideCharToMultiByte are pointed at
// stand-ins. The conversion stand-in keeps Windows' rule for UTF-8, which Wine does not: no
// flags but WC_ERR_INVALID_CHARS, and no default character or used-default pointer, else the
// call fails. The module's other "A" functions keep Wine's code page, so only names in ASCII
// mean the same under both.
//
// Header only, so that every Windows-side test program can include it.

#include <windows.h>

#include "tests/win32/pe_imports.h"

class Utf8SystemCodePage {
public:
    explicit Utf8SystemCodePage(HMODULE module) : module_(module) {
        previousGetAcp_ =
            ReplaceImport(module_, "kernel32.dll", "GetACP", reinterpret_cast<void*>(&Utf8GetAcp));
        previousConversion_ = ReplaceImport(module_, "kernel32.dll", "WideCharToMultiByte",
                                            reinterpret_cast<void*>(&Utf8WideCharToMultiByte));
    }
    ~Utf8SystemCodePage() {
        if (previousGetAcp_ != nullptr) {
            ReplaceImport(module_, "kernel32.dll", "GetACP", previousGetAcp_);
        }
        if (previousConversion_ != nullptr) {
            ReplaceImport(module_, "kernel32.dll", "WideCharToMultiByte", previousConversion_);
        }
    }
    Utf8SystemCodePage(const Utf8SystemCodePage&) = delete;
    Utf8SystemCodePage& operator=(const Utf8SystemCodePage&) = delete;

    // True when the module imports the conversion, so that the stand-in is what it calls
    // (GetACP is imported only by a module that asks for the code page).
    bool Active() const { return previousConversion_ != nullptr; }

private:
    static UINT WINAPI Utf8GetAcp() { return CP_UTF8; }

    static int WINAPI Utf8WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide,
                                              int wideLength, LPSTR text, int textSize,
                                              LPCCH defaultChar, LPBOOL usedDefault) {
        if (codePage == CP_ACP || codePage == CP_THREAD_ACP) {
            codePage = CP_UTF8;
        }
        if (codePage == CP_UTF8) {
            if ((flags & ~DWORD(WC_ERR_INVALID_CHARS)) != 0) {
                SetLastError(ERROR_INVALID_FLAGS);
                return 0;
            }
            if (defaultChar != nullptr || usedDefault != nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
        }
        // The system's own function: this program's import of it may be the stand-in.
        static const auto system =
            reinterpret_cast<decltype(&WideCharToMultiByte)>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleA("kernel32.dll"), "WideCharToMultiByte")));
        return system(codePage, flags, wide, wideLength, text, textSize, defaultChar, usedDefault);
    }

    HMODULE module_;
    void* previousGetAcp_ = nullptr;
    void* previousConversion_ = nullptr;
};
