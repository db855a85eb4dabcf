#pragma once
// INT, TERM and HUP ask the run to stop: it stops at the next frame, removes what it has not
// finished and ends with 128 + the signal's number.

// Catches the three signals from now on.
void CatchStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
// "INT", "TERM" or "HUP".
const char* StopSignalName(int signal);
