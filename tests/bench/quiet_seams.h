#pragma once
// The operating-system seams for the benchmark program: no message box is shown, but each one
// is counted, so that a benchmark whose loading went wrong can say so; the tick count stands
// still.

int MessageBoxesShown();
