/*
 * Turns the argument vector into a HostOptions record in one pass from left to right.
 * ParseHostOptions fetches an option's value itself and hands the text of numbers to ParseCount or
 * ParseRate, which change their target only on success, so a default survives a bad number. Checks
 * that concern more than one option wait until the loop is over, so the order of options does not
 * matter. Results go straight into the caller's record: a failed parse leaves behind what was
 * stored before the error, and a repeated option keeps its last value.
 */
#include "tools/host/host_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The defaults named here are copies of the initial values in HostOptions and of kDefaultSeconds,
// and have to be changed together with them.
const char kHostUsage[] =
    "usage: tobble_host --dll PATH [--wav PATH] [--fps N] [--frames N]\n"
    "                   [--save-frames DIR [--save-every N]] [--video-out PATH]\n"
    "                   [--fast] [--silence | --loud] [--virtual-clock] [--dismiss-boxes]\n"
    "                   [--config]\n"
    "       tobble_host --help\n"
    "  --dll PATH         the visualization library to load\n"
    "  --wav PATH         RIFF WAVE file (8 or 16-bit PCM, mono or stereo) to feed\n"
    "  --fps N            frames per second (default 30)\n"
    "  --frames N         frames to render (default: the song's length, or 3 s)\n"
    "  --save-frames DIR  write what the window shows as PNG files into DIR\n"
    "  --save-every N     save only every Nth frame (default 1)\n"
    "  --video-out PATH   write every rendered frame to PATH as a binary PPM image (P6), one\n"
    "                     after the other (FFmpeg reads them with -f image2pipe); - is\n"
    "                     standard output, and the host's own messages then go to standard\n"
    "                     error\n"
    "  --fast             render as fast as possible instead of keeping time\n"
    "  --silence          feed an all-zero waveform\n"
    "  --loud             feed a full-scale square wave\n"
    "  --virtual-clock    the library's GetTickCount reads the frame's time (i x 1000 / fps ms\n"
    "                     after the start), so that pictures do not depend on the speed\n"
    "  --dismiss-boxes    print the plug-in's message boxes and close them at once\n"
    "  --config           open the module's configuration dialog instead of running\n"
    "  --help             print this text and end\n"
    "exit status: 0 done, 1 bad arguments, input or output, 2 the library failed to load or\n"
    "             start, 3 render returned non-zero\n";

namespace {

// Accepts the text only if all of it is one decimal number: end has to reach the terminating zero,
// so "12x" and an empty text both fail. The minimum itself is allowed.
bool ParseCount(const char* text, long long minimum, long long& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an error left from
    // earlier would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < minimum) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseRate(const char* text, double& value) {
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // Written as !(parsed > 0.0) because strtod also accepts "nan", for which parsed <= 0.0 would
    // be false as well. Infinity is stopped by the upper bound.
    if (errno != 0 || end == text || *end != '\0' || !(parsed > 0.0) || parsed > 1000.0) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            // Returning here skips the check for --dll, so --help works alone. Arguments after it
            // are not read, while a bad one before it has already ended the parse with an error.
            options.help = true;
            return true;
        }
        // An option whose branch below reads value has to be in this list; otherwise value is null
        // there, and building a string from null is undefined.
        const bool takesValue = name == "--dll" || name == "--wav" || name == "--fps" ||
                                name == "--frames" || name == "--save-frames" ||
                                name == "--save-every" || name == "--video-out";
        if (takesValue && i + 1 >= argc) {
            error = "option " + name + " needs a value";
            return false;
        }
        // The increment consumes the value, so the loop does not see it as an option. It is taken
        // as it stands, dashes included, which lets "--video-out -" through.
        const char* value = takesValue ? argv[++i] : nullptr;
        if (name == "--dll") {
            options.dllPath = value;
        } else if (name == "--wav") {
            options.wavPath = value;
        } else if (name == "--fps") {
            if (!ParseRate(value, options.framesPerSecond)) {
                error = std::string("--fps wants a rate above 0 and at most 1000, not ") + value;
                return false;
            }
        } else if (name == "--frames") {
            if (!ParseCount(value, 0, options.frames)) {
                error = std::string("--frames wants a whole number of 0 or more, not ") + value;
                return false;
            }
        } else if (name == "--save-frames") {
            options.saveFolder = value;
        } else if (name == "--save-every") {
            if (!ParseCount(value, 1, options.saveEvery)) {
                error = std::string("--save-every wants a whole number of 1 or more, not ") + value;
                return false;
            }
        } else if (name == "--video-out") {
            options.videoPath = value;
        } else if (name == "--fast") {
            options.fast = true;
        } else if (name == "--silence") {
            options.silence = true;
        } else if (name == "--loud") {
            options.loud = true;
        } else if (name == "--config") {
            options.config = true;
        } else if (name == "--virtual-clock") {
            options.virtualClock = true;
        } else if (name == "--dismiss-boxes") {
            options.dismissBoxes = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (options.dllPath.empty()) {
        error = "no library given (--dll PATH)";
        return false;
    }
    if (options.silence && options.loud) {
        error = "--silence and --loud exclude each other";
        return false;
    }
    return true;
}
