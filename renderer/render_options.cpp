/*
 * Turns the command line into a RenderOptions and holds the usage text. ParseRenderOptions walks
 * the arguments once, hands each value to a small parser that checks its range, and afterwards
 * checks that the required options were given. The parsers report only true or false; the walk
 * adds the option's name, the value and the reason to `error`. Parsing stops at the first bad
 * argument, with the options before it already stored.
 */
#include "renderer/render_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The ranges and defaults are plain text here, so a change to a limit in the parser needs the same
// change in this text and in the matching error message.
const char kRenderUsage[] =
    "usage: tobble_render --game DIR --wav SONG.wav --character scientist|guard|g-man\n"
    "                     --video-out PATH|- [options]\n"
    "  --game DIR            the game folder, the one that holds valve (valve/pak0.pak or\n"
    "                        valve/models/...), letter case ignored\n"
    "  --wav SONG.wav        the song (8 or 16-bit PCM WAV); its length sets the frame count\n"
    "  --character NAME      scientist, guard or g-man\n"
    "  --video-out PATH|-    where the raw frames go; - is standard output\n"
    "  --size WxH            picture size, each side 64..3840 (default 1920x1080)\n"
    "  --fps N               frames per second, 1..240 (default 30)\n"
    "  --frames N            frames to render (default: the song's length)\n"
    "  --background RRGGBB   background colour (default 008080)\n"
    "  --head 1..4           the scientist's head (default 1)\n"
    "  --mouth 0..9          how far loudness opens the mouth (default 3)\n"
    "  --antialias msaa|fxaa|none|N\n"
    "                        msaa: 4-sample multisampling in GL; fxaa: edges smoothed on the\n"
    "                        processor after the drawing; N: multisampling with N samples\n"
    "                        (0 or 1: none). Default: fxaa where GL is a software renderer\n"
    "                        (llvmpipe), msaa on a graphics card. Lines thinner than a pixel\n"
    "                        (the glasses' wire) break up with fxaa: msaa gives the finest\n"
    "                        quality\n"
    "  --transparent         RGBA frames over a background of alpha 0\n"
    "  --loudness-wav PATH   the WAV whose loudness drives the mouth (default: the song)\n"
    "  --help                print this text and end\n"
    "Output: raw frames one after the other, top row first, rgb24 (rgba with --transparent),\n"
    "for ffmpeg -f rawvideo -pix_fmt rgb24 -s WxH -framerate N -i -\n"
    "exit status: 0 done, 1 bad arguments or input, 2 no GL context or the characters cannot\n"
    "             be set up, 3 the reader of the output went away\n";

namespace {

// A whole decimal number within [minimum, maximum].
bool ParseNumber(const char* text, long long minimum, long long maximum, long long& value) {
    // strtoll would read an empty text as 0, skip a leading space and accept a plus sign, so these
    // are turned away first. A minus sign passes here and is left to the range check.
    if (*text == '\0' || *text == ' ' || *text == '+') {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. `end` catches trailing text: 30x stops at the x and is refused.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum) {
        return false;
    }
    // Stored only on success, so a refused text leaves the caller's value as it was.
    value = parsed;
    return true;
}

// The range is checked as long long before narrowing; with int bounds the cast cannot lose
// anything.
bool ParseInt(const char* text, int minimum, int maximum, int& value) {
    long long parsed = 0;
    if (!ParseNumber(text, minimum, maximum, parsed)) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Splits at the first small x: 1280x720 gives 1280 and 720, while 1280x720x2 fails because 720x2
// is no number. The width may already be stored when the height is refused.
bool ParseSize(const char* text, int& width, int& height) {
    const char* cross = std::strchr(text, 'x');
    if (cross == nullptr) {
        return false;
    }
    const std::string first(text, cross);
    return ParseInt(first.c_str(), kSmallestSide, kLargestSide, width) &&
           ParseInt(cross + 1, kSmallestSide, kLargestSide, height);
}

// Takes both letter cases and gives -1 for anything else, which ParseColour tests before it
// combines the digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseColour(const char* text, RenderOptions& options) {
    // Exactly six characters keep the indexes 0 to 5 used below inside the text.
    if (std::strlen(text) != 6) {
        return false;
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // FF8000 gives 255, 128 and 0. The options are written after the loop, so a bad digit
        // leaves the old colour whole.
        channels[i] = high * 16 + low;
    }
    options.red = channels[0];
    options.green = channels[1];
    options.blue = channels[2];
    return true;
}

// The result is the position in kCharacterNames, which the renderer also uses to index its
// characters, so the order matters. The comparison is exact, letter case included.
bool ParseCharacter(const char* text, int& character) {
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(text, kCharacterNames[i]) == 0) {
            character = i;
            return true;
        }
    }
    return false;
}

} // namespace

// Options may come in any order, and a repeated one overwrites the earlier value. --help returns
// at once, without the check for required options, but a bad argument before it is reported first.
OptionsOutcome ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                                  std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            return OptionsOutcome::Help;
        }
        if (name == "--transparent") {
            options.transparent = true;
            continue;
        }
        // Checked before the value is fetched, so a misspelt last option is called unknown rather
        // than short of a value. A new option needs both an entry here and a branch below: the
        // closing antialiasing branches do not test the name and would take it as theirs.
        const bool known = name == "--game" || name == "--wav" || name == "--character" ||
                           name == "--video-out" || name == "--size" || name == "--fps" ||
                           name == "--frames" || name == "--background" || name == "--head" ||
                           name == "--mouth" || name == "--antialias" || name == "--loudness-wav";
        if (!known) {
            error = "unknown option " + name;
            return OptionsOutcome::Bad;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return OptionsOutcome::Bad;
        }
        // The next argument is taken whatever it looks like: in "--wav --fps", --fps becomes the
        // path.
        const char* value = argv[++i];
        const auto bad = [&](const char* why) {
            error = name + " " + value + ": " + why;
            return OptionsOutcome::Bad;
        };
        if (name == "--game" || name == "--wav" || name == "--video-out" ||
            name == "--loudness-wav") {
            // An empty path has to stay impossible, because an empty string stands for "not given"
            // in the check at the end and for the loudness file.
            if (*value == '\0') {
                return bad("an empty path");
            }
            std::string& path = name == "--game"        ? options.gameFolder
                                : name == "--wav"       ? options.wavPath
                                : name == "--video-out" ? options.videoOut
                                                        : options.loudnessWav;
            path = value;
        } else if (name == "--character") {
            if (!ParseCharacter(value, options.character)) {
                return bad("not scientist, guard or g-man");
            }
        } else if (name == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                return bad("not WxH with each side 64..3840");
            }
        } else if (name == "--fps") {
            if (!ParseInt(value, 1, 240, options.framesPerSecond)) {
                return bad("not a whole number 1..240");
            }
        } else if (name == "--frames") {
            // Zero is a valid count and renders no frames; a negative count is what makes the
            // renderer use the song's length, so it cannot be asked for here.
            if (!ParseNumber(value, 0, 100000000, options.frames)) {
                return bad("not a whole number 0..100000000");
            }
        } else if (name == "--background") {
            if (!ParseColour(value, options)) {
                return bad("not six hexadecimal digits RRGGBB");
            }
        } else if (name == "--head") {
            // Counted from 1 for the user; the renderer subtracts 1 when it stores the setting.
            if (!ParseInt(value, 1, 4, options.head)) {
                return bad("not 1..4");
            }
        } else if (name == "--mouth") {
            if (!ParseInt(value, 0, 9, options.mouth)) {
                return bad("not 0..9");
            }
        } else if (Antialiasing method; ParseAntialiasing(value, &method)) {
            // Names are tried before sample counts. Setting `antialiasing` at all stops the
            // renderer from choosing a method by the GL renderer's name.
            options.antialiasing = method;
            options.antialias = method == Antialiasing::kMultisample ? 4 : 0;
        } else if (ParseInt(value, 0, 16, options.antialias)) {
            // ParseInt has already stored the count. 8 selects multisampling with 8 samples, while
            // 0 and 1 both mean none.
            options.antialiasing =
                options.antialias > 1 ? Antialiasing::kMultisample : Antialiasing::kNone;
        } else {
            return bad("not msaa, fxaa, none or 0..16");
        }
    }
    // Runs after the whole walk because the order is free, and reports the first one missing. Only
    // the first entry spells out its type, which the braced ones after it take over. A character
    // counts as given once its index is 0 or more.
    for (const auto& [required, value] :
         {std::pair<const char*, bool>{"--game", !options.gameFolder.empty()},
          {"--wav", !options.wavPath.empty()},
          {"--character", options.character >= 0},
          {"--video-out", !options.videoOut.empty()}}) {
        if (!value) {
            error = std::string(required) + " is missing (see --help)";
            return OptionsOutcome::Bad;
        }
    }
    return OptionsOutcome::Run;
}
