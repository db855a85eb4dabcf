#pragma once
// Counts how often one thread touches (reads or writes) a 4-byte variable, with the
// processor's debug registers: the code under test stays exactly as it is built. Every access
// raises a debug exception after the instruction, which a vectored handler counts and lets
// the thread go on from.
//
// One watch at a time; header only, so that every Windows-side test program can include it.

#include <windows.h>

#include <atomic>
#include <functional>

class AccessWatch {
public:
    explicit AccessWatch(const void* variable) : variable_(variable) {
        handler_ = AddVectoredExceptionHandler(1, OnException);
    }
    ~AccessWatch() { RemoveVectoredExceptionHandler(handler_); }
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;

    // Runs body on a thread of its own, watched from its first instruction on; false when the
    // debug registers could not be set. Only what body does between Start and Stop counts.
    bool Run(const std::function<void()>& body) {
        body_ = &body;
        DWORD id = 0;
        const HANDLE thread = CreateThread(nullptr, 0, RunBody, this, CREATE_SUSPENDED, &id);
        watchedThread() = id;
        CONTEXT context{};
        context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
        context.Dr0 = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(variable_));
        // Breakpoint 0 enabled locally, on reads and writes (RW0 = 11), 4 bytes long (LEN0 = 11).
        context.Dr7 = 1u | (3u << 16) | (3u << 18);
        CONTEXT set{};
        set.ContextFlags = CONTEXT_DEBUG_REGISTERS;
        const bool watched = SetThreadContext(thread, &context) && GetThreadContext(thread, &set) &&
                             set.Dr0 == context.Dr0 && (set.Dr7 & 0xF0001u) == context.Dr7;
        if (watched) {
            ResumeThread(thread);
            WaitForSingleObject(thread, INFINITE);
        } else {
            TerminateThread(thread, 1);
        }
        CloseHandle(thread);
        return watched;
    }

    // Called by body on the watched thread.
    static void Start() {
        accesses() = 0;
        counting() = true;
    }
    static int Stop() {
        counting() = false;
        return accesses();
    }

private:
    static std::atomic<bool>& counting() {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<int>& accesses() {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<DWORD>& watchedThread() {
        static std::atomic<DWORD> id{0};
        return id;
    }

    static DWORD WINAPI RunBody(void* self) {
        const auto* watch = static_cast<AccessWatch*>(self);
        (*watch->body_)();
        return 0;
    }

    static LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
        if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP ||
            GetCurrentThreadId() != watchedThread() || (exception->ContextRecord->Dr6 & 1u) == 0) {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        if (counting()) {
            ++accesses();
        }
        exception->ContextRecord->Dr6 = 0;
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    const void* variable_;
    void* handler_ = nullptr;
    const std::function<void()>* body_ = nullptr;
};
