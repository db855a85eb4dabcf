#pragma once
// One line per video while it is made: the frames done, the time spent and the time left.
// On a terminal it is redrawn in place; otherwise a plain line every five seconds and one at
// the end.

#include <chrono>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    ProgressLine(std::string name, long long frames, std::FILE* to);
    // After each frame; cheap when nothing is to be shown.
    void Update(long long done);
    // The last line: "..., done".
    void Done();
    // Ends a redrawn line before a message.
    void Break();

private:
    void Show(long long done, bool final);

    using Clock = std::chrono::steady_clock;
    std::string name_;
    long long frames_;
    std::FILE* to_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    bool shownOnce_ = false;
    bool open_ = false; // a redrawn line not yet ended
};

// m:ss
std::string ClockText(long long seconds);
