#pragma once
// For unattended runs: every dialog box that the calling thread activates (the plug-in's
// message boxes) is printed to standard output and closed with OK at once, so that no box
// is ever left waiting.

void StartClosingBoxes();
void StopClosingBoxes();

// How many boxes have been closed so far.
int ClosedBoxCount();
