/*
 * Reports progress through a run of frames on a stream it does not close. Update limits how often
 * Show writes, Done forces the last line, and Break ends a line still open on a terminal.
 */
#include "renderer/progress_line.h"

#include <unistd.h>

std::string ClockText(long long seconds) {
    char text[32];
    // Minutes are not split into hours: 3725 seconds give 62:05.
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

// lastShown_ copies start_, so start_ must stay declared before it.
ProgressLine::ProgressLine(std::string name, long long frames, std::FILE* to)
    : name_(std::move(name)), frames_(frames), to_(to), terminal_(isatty(fileno(to)) != 0),
      start_(Clock::now()), lastShown_(start_) {}

void ProgressLine::Show(long long done, bool final) {
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string line = name_ + ": frame " + std::to_string(done) + " of " +
                       std::to_string(frames_) + ", " + ClockText(static_cast<long long>(elapsed)) +
                       " elapsed";
    if (final) {
        line += ", done";
    } else if (done > 0 && done < frames_) {
        // Assumes the remaining frames take as long on average: 100 of 400 frames in 10 seconds
        // leave 30, shown as 0:31 because the added second covers the fraction cut off.
        const double left = elapsed * static_cast<double>(frames_ - done) / done;
        line += ", about " + ClockText(static_cast<long long>(left) + 1) + " left";
    }
    if (terminal_) {
        // The escape sequence clears what a longer earlier line left behind.
        std::fprintf(to_, "\r%s\033[K%s", line.c_str(), final ? "\n" : "");
        open_ = !final;
    } else {
        std::fprintf(to_, "%s\n", line.c_str());
    }
    std::fflush(to_);
    lastShown_ = now;
    shownOnce_ = true;
}

void ProgressLine::Update(long long done) {
    const auto since = Clock::now() - lastShown_;
    if (!shownOnce_ ||
        since >= (terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000))) {
        // The last frame is shown by Done, never as "about 0:01 left".
        if (done < frames_) {
            Show(done, false);
        }
    }
}

void ProgressLine::Done() {
    Show(frames_, true);
}

void ProgressLine::Break() {
    // Show sets open_ only on a terminal, so elsewhere this writes nothing.
    if (open_) {
        std::fputc('\n', to_);
        open_ = false;
    }
}
