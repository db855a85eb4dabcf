/*
 * Makes a loaded library read its time from a variable of the host. UseVirtualClock walks the
 * module's import tables in memory and has ReplaceEntry overwrite the address stored for
 * GetTickCount; calls through that entry then land in VirtualGetTickCount, which returns what
 * SetVirtualTicks stored last, or 0 before the first call.
 */
#include "tools/host/virtual_clock.h"

#include <cstring>

namespace {

volatile DWORD virtualTicks = 0;

// The signature and calling convention have to match GetTickCount, since the library calls this in
// its place.
DWORD WINAPI VirtualGetTickCount() {
    return virtualTicks;
}

// Addresses inside a module's headers count from its load address, which is what the HMODULE
// holds.
template <typename T> T* AtRva(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

bool ReplaceEntry(ULONG_PTR* entry) {
    DWORD oldProtection = 0;
    // The page with the import addresses may be read-only after loading, so it is opened for this
    // one write and then gets its old protection back.
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &oldProtection)) {
        return false;
    }
    *entry = reinterpret_cast<ULONG_PTR>(&VirtualGetTickCount);
    VirtualProtect(entry, sizeof *entry, oldProtection, &oldProtection);
    return true;
}

} // namespace

void SetVirtualTicks(DWORD milliseconds) {
    virtualTicks = milliseconds;
}

bool UseVirtualClock(HMODULE library, std::string& error) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(library);
    const auto* nt = AtRva<const IMAGE_NT_HEADERS>(library, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int replaced = 0;
    if (imports.VirtualAddress != 0) {
        for (auto* descriptor =
                 AtRva<const IMAGE_IMPORT_DESCRIPTOR>(library, imports.VirtualAddress);
             descriptor->Name != 0; ++descriptor) {
            if (descriptor->OriginalFirstThunk == 0) {
                continue; // no names to find the entry by
            }
            // Two parallel tables: the loader has overwritten the second with resolved addresses,
            // so names can be found only through the first. Both pointers must advance together,
            // as equal positions describe the same function.
            const auto* names =
                AtRva<const IMAGE_THUNK_DATA>(library, descriptor->OriginalFirstThunk);
            auto* addresses = AtRva<IMAGE_THUNK_DATA>(library, descriptor->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
                // An import by ordinal holds a number where the others hold the address of a name,
                // so it must not be followed.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                    continue;
                }
                const auto* byName =
                    AtRva<const IMAGE_IMPORT_BY_NAME>(library, names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetTickCount") == 0 &&
                    ReplaceEntry(reinterpret_cast<ULONG_PTR*>(&addresses->u1.Function))) {
                    ++replaced;
                }
            }
        }
    }
    if (replaced == 0) {
        error = "the library imports no GetTickCount to replace";
        return false;
    }
    return true;
}
