#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to stop after the current frame, so that it saves and reports
// before it ends, instead of killing it on the spot.
namespace cli {

void installStopSignals();
// The signal that asked to stop, or 0.
int stopSignal();
// The name of a stop signal ("SIGTERM").
const char* stopSignalName(int signal);

}  // namespace cli
