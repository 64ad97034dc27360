#include "main/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace cli {

namespace {
volatile sig_atomic_t g_stopSignal = 0;

void onStopSignal(int signal) {
    // The first one counts; a second while the program is already stopping changes nothing.
    if (!g_stopSignal) g_stopSignal = signal;
}
}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

int stopSignal() {
    return g_stopSignal;
}

const char* stopSignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace cli
