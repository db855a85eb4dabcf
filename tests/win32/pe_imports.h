#pragma once
// What a loaded module imports, read from its import table in memory. Some calls cannot be
// seen to happen under Wine (it registers the common-control classes as soon as comctl32 is
// loaded), so the import is what shows that the library makes them. And where Wine behaves
// otherwise than Windows, an import can be pointed at a stand-in that behaves as Windows does.
//
// Header only, so that every Windows-side test program can include it.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Calls visit(descriptor) for each import descriptor of a 32-bit module that names dll, the
// name compared without regard to case.
template <typename Visit>
void ForEachImportOf(const std::uint8_t* base, const char* dll, Visit visit) {
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, base, sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
    const DWORD directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (DWORD at = directory;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, base + at, sizeof descriptor);
        if (descriptor.Name == 0) {
            return;
        }
        if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor.Name), dll) == 0) {
            visit(descriptor);
        }
    }
}

// The names (not ordinals) that a 32-bit module imports from one DLL, the DLL's name compared
// without regard to case.
inline std::vector<std::string> ImportedNames(HMODULE module, const char* dll) {
    const auto base = reinterpret_cast<const std::uint8_t*>(module);
    std::vector<std::string> names;
    ForEachImportOf(base, dll, [&](const IMAGE_IMPORT_DESCRIPTOR& descriptor) {
        for (DWORD thunk = descriptor.OriginalFirstThunk;; thunk += sizeof(DWORD)) {
            DWORD entry;
            std::memcpy(&entry, base + thunk, sizeof entry);
            if (entry == 0) {
                break;
            }
            if ((entry & IMAGE_ORDINAL_FLAG32) == 0) {
                names.emplace_back(reinterpret_cast<const char*>(base + entry + 2));
            }
        }
    });
    return names;
}

// Points the module's import of name from dll at replacement; the function it called before,
// or null when the module does not import that name from that DLL.
inline void* ReplaceImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    const auto base = reinterpret_cast<std::uint8_t*>(module);
    void* previous = nullptr;
    ForEachImportOf(base, dll, [&](const IMAGE_IMPORT_DESCRIPTOR& descriptor) {
        for (DWORD i = 0; previous == nullptr; ++i) {
            DWORD entry;
            std::memcpy(&entry, base + descriptor.OriginalFirstThunk + i * sizeof(DWORD),
                        sizeof entry);
            if (entry == 0) {
                break;
            }
            if ((entry & IMAGE_ORDINAL_FLAG32) != 0 ||
                std::strcmp(reinterpret_cast<const char*>(base + entry + 2), name) != 0) {
                continue;
            }
            void* slot = base + descriptor.FirstThunk + i * sizeof(DWORD);
            DWORD protection;
            VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
            std::memcpy(&previous, slot, sizeof previous);
            std::memcpy(slot, &replacement, sizeof replacement);
            VirtualProtect(slot, sizeof(void*), protection, &protection);
        }
    });
    return previous;
}
