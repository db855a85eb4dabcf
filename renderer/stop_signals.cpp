/*
 * Keeps the number of the first stop signal in one flag and does nothing more in the handler, so
 * the program's loops poll StopSignal and wind down by themselves. A later signal does not replace
 * the first.
 */
#include "renderer/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t caught = 0;

void Catch(int signal) {
    if (caught == 0) {
        caught = signal;
    }
}

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = Catch;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return caught;
}

const char* StopSignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "INT";
    case SIGTERM:
        return "TERM";
    case SIGHUP:
        return "HUP";
    default:
        return "a signal";
    }
}
