// The renderer's command line: every value within its range is taken, every other one is
// refused with one line that names the value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/render_options.h"

namespace {

// Feeds word lists to ParseRenderOptions and compares the outcome, the options filled in and the
// error text. These four required options go in front of a test's own words, so a test lists just
// what it is about, and a repeated option there replaces the value given here. Tables of accepted
// and refused values drive most of the checks, one fresh RenderOptions per row. The last two tests
// switch the required words off, to see what happens when they are absent.
const std::vector<std::string> kRequired = {"--game",      "/g",        "--wav",       "/s.wav",
                                            "--character", "scientist", "--video-out", "-"};

// Builds an argv as main would receive it and returns the parser's outcome; options and error are
// the caller's, so a test can look at them afterwards. With withRequired false the extra words are
// the whole command line.
OptionsOutcome Parse(const std::vector<std::string>& extra, RenderOptions& options,
                     std::string& error, bool withRequired = true) {
    // The first entry stands for the program's name, which the parser does not take as an option.
    // The pointers borrow from kRequired and extra, both of which outlive the call.
    std::vector<const char*> argv = {"tobble_render"};
    if (withRequired) {
        for (const std::string& word : kRequired) {
            argv.push_back(word.c_str());
        }
    }
    // The extra words must come last: {"--character", "guard"} follows the required "--character
    // scientist" and wins, giving character 1 instead of 0.
    for (const std::string& word : extra) {
        argv.push_back(word.c_str());
    }
    // No null pointer ends this array, unlike main's argv, so the count is the parser's only
    // bound.
    return ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// With nothing but the required words, the fields hold either those words' values or the defaults.
// A changed default has to be changed here as well.
TEST(RenderOptions, DefaultsAreTheFullHdVideoOfThePluginsColours) {
    RenderOptions options;
    std::string error;
    ASSERT_EQ(Parse({}, options, error), OptionsOutcome::Run) << error;
    EXPECT_EQ(options.gameFolder, "/g");
    EXPECT_EQ(options.wavPath, "/s.wav");
    EXPECT_EQ(options.videoOut, "-");
    // Characters are held as indexes: scientist is 0, guard 1 and g-man 2.
    EXPECT_EQ(options.character, 0);
    EXPECT_EQ(options.width, 1920);
    EXPECT_EQ(options.height, 1080);
    EXPECT_EQ(options.framesPerSecond, 30);
    // -1 stands for no --frames given. The option itself takes 0..100000000, so the command line
    // cannot ask for this value, and 0 remains a real request.
    EXPECT_EQ(options.frames, -1);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas between the colours would otherwise split the macro's arguments.
    EXPECT_EQ((std::vector<int>{options.red, options.green, options.blue}),
              (std::vector<int>{0, 128, 128}));
    EXPECT_EQ(options.head, 1);
    EXPECT_EQ(options.mouth, 3);
    // The sample count and the method are separate fields: the count is already 4 while the method
    // is still unset.
    EXPECT_EQ(options.antialias, 4);
    EXPECT_FALSE(options.antialiasing.has_value()); // chosen for the GL renderer
    EXPECT_FALSE(options.transparent);
    EXPECT_TRUE(options.loudnessWav.empty());
}

struct GoodCase {
    // Must hold at least one word, since the failure messages read the first and the last.
    std::vector<std::string> arguments;
    // The parsed value that the arguments set, read back from the options.
    long long (*field)(const RenderOptions&);
    // One wide integer type lets sizes, flags, enum values and the result of a string comparison
    // share a table.
    long long expected;
};

// The chosen antialiasing, or -1 when none was chosen.
long long Method(const RenderOptions& options) {
    // The optional is tested before it is read, as reading an empty one is undefined.
    return options.antialiasing ? static_cast<long long>(*options.antialiasing) : -1;
}

TEST(RenderOptions, TakesEveryValueInItsRange) {
    // Ranges are tried at their ends, such as 64 and 3840 for a side. The colour FfA01b mixes
    // letter cases and splits into FF = 255, A0 = 160 and 1b = 27. A number for --antialias also
    // picks the method: 1 gives kNone, 2 gives kMultisample. A later msaa puts the count back to
    // 4, even after an 8.
    const GoodCase cases[] = {
        {{"--size", "64x3840"}, [](const RenderOptions& o) -> long long { return o.width; }, 64},
        {{"--size", "64x3840"}, [](const RenderOptions& o) -> long long { return o.height; }, 3840},
        {{"--size", "1080x1920"},
         [](const RenderOptions& o) -> long long { return o.width; },
         1080},
        {{"--fps", "1"}, [](const RenderOptions& o) -> long long { return o.framesPerSecond; }, 1},
        {{"--fps", "240"},
         [](const RenderOptions& o) -> long long { return o.framesPerSecond; },
         240},
        {{"--frames", "0"}, [](const RenderOptions& o) -> long long { return o.frames; }, 0},
        {{"--frames", "5400"}, [](const RenderOptions& o) -> long long { return o.frames; }, 5400},
        {{"--background", "FfA01b"},
         [](const RenderOptions& o) -> long long { return o.red; },
         255},
        {{"--background", "FfA01b"},
         [](const RenderOptions& o) -> long long { return o.green; },
         160},
        {{"--background", "FfA01b"},
         [](const RenderOptions& o) -> long long { return o.blue; },
         27},
        {{"--head", "4"}, [](const RenderOptions& o) -> long long { return o.head; }, 4},
        {{"--mouth", "0"}, [](const RenderOptions& o) -> long long { return o.mouth; }, 0},
        {{"--mouth", "9"}, [](const RenderOptions& o) -> long long { return o.mouth; }, 9},
        {{"--antialias", "0"}, [](const RenderOptions& o) -> long long { return o.antialias; }, 0},
        {{"--antialias", "8"}, [](const RenderOptions& o) -> long long { return o.antialias; }, 8},
        {{"--antialias", "8", "--antialias", "msaa"},
         [](const RenderOptions& o) -> long long { return o.antialias; },
         4},
        {{"--antialias", "msaa"}, Method, static_cast<long long>(Antialiasing::kMultisample)},
        {{"--antialias", "fxaa"}, Method, static_cast<long long>(Antialiasing::kEdgeSmoothing)},
        {{"--antialias", "none"}, Method, static_cast<long long>(Antialiasing::kNone)},
        {{"--antialias", "1"}, Method, static_cast<long long>(Antialiasing::kNone)},
        {{"--antialias", "2"}, Method, static_cast<long long>(Antialiasing::kMultisample)},
        {{"--character", "guard"},
         [](const RenderOptions& o) -> long long { return o.character; },
         1},
        {{"--character", "g-man"},
         [](const RenderOptions& o) -> long long { return o.character; },
         2},
        {{"--transparent"}, [](const RenderOptions& o) -> long long { return o.transparent; }, 1},
        {{"--loudness-wav", "/n.wav"},
         [](const RenderOptions& o) -> long long { return o.loudnessWav == "/n.wav"; },
         1},
    };
    for (const GoodCase& c : cases) {
        // Fresh for each row, so a value set by one row cannot make a later one pass.
        RenderOptions options;
        std::string error;
        // A refused row ends the whole test here, because the field read next would mean nothing.
        ASSERT_EQ(Parse(c.arguments, options, error), OptionsOutcome::Run)
            << c.arguments[0] << ": " << error;
        EXPECT_EQ(c.field(options), c.expected) << c.arguments[0] << " " << c.arguments.back();
    }
}

// Serves both tables of refusals, with and without the required options in front.
struct BadCase {
    std::vector<std::string> arguments;
    // Compared with a std::string, so the text is compared and not the pointer; a reworded message
    // must be changed here too.
    const char* message; // the one line, exactly
};

TEST(RenderOptions, RefusesEveryOtherValueWithALineNamingIt) {
    // Numbers just outside a range stand beside malformed ones: 63 and 3841 for a side, a leading
    // plus sign, a capital X. The twenty nines exceed 64 bits and must be refused, not wrapped
    // into range. In "--frames -1" the word after the option is its value despite the dash, while
    // "--fps" as the last word has none.
    const BadCase cases[] = {
        {{"--size", "63x100"}, "--size 63x100: not WxH with each side 64..3840"},
        {{"--size", "100x3841"}, "--size 100x3841: not WxH with each side 64..3840"},
        {{"--size", "1920"}, "--size 1920: not WxH with each side 64..3840"},
        {{"--size", "1920x"}, "--size 1920x: not WxH with each side 64..3840"},
        {{"--size", "x1080"}, "--size x1080: not WxH with each side 64..3840"},
        {{"--size", "1920X1080"}, "--size 1920X1080: not WxH with each side 64..3840"},
        {{"--size", "+640x480"}, "--size +640x480: not WxH with each side 64..3840"},
        {{"--fps", "0"}, "--fps 0: not a whole number 1..240"},
        {{"--fps", "241"}, "--fps 241: not a whole number 1..240"},
        {{"--fps", "29.97"}, "--fps 29.97: not a whole number 1..240"},
        {{"--fps", "abc"}, "--fps abc: not a whole number 1..240"},
        {{"--fps", ""}, "--fps : not a whole number 1..240"},
        {{"--frames", "-1"}, "--frames -1: not a whole number 0..100000000"},
        {{"--frames", "99999999999999999999"},
         "--frames 99999999999999999999: not a whole number 0..100000000"},
        {{"--background", "00808"}, "--background 00808: not six hexadecimal digits RRGGBB"},
        {{"--background", "#008080"}, "--background #008080: not six hexadecimal digits RRGGBB"},
        {{"--background", "00808g"}, "--background 00808g: not six hexadecimal digits RRGGBB"},
        {{"--head", "0"}, "--head 0: not 1..4"},
        {{"--head", "5"}, "--head 5: not 1..4"},
        {{"--mouth", "10"}, "--mouth 10: not 0..9"},
        {{"--mouth", "-1"}, "--mouth -1: not 0..9"},
        {{"--antialias", "17"}, "--antialias 17: not msaa, fxaa, none or 0..16"},
        {{"--antialias", "FXAA"}, "--antialias FXAA: not msaa, fxaa, none or 0..16"},
        {{"--character", "Scientist"}, "--character Scientist: not scientist, guard or g-man"},
        {{"--character", "barney"}, "--character barney: not scientist, guard or g-man"},
        {{"--game", ""}, "--game : an empty path"},
        {{"--fps"}, "--fps needs a value"},
        {{"--colour", "red"}, "unknown option --colour"},
        {{"stray"}, "unknown option stray"},
    };
    for (const BadCase& c : cases) {
        RenderOptions options;
        std::string error;
        // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(Parse(c.arguments, options, error), OptionsOutcome::Bad) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(RenderOptions, NamesTheFirstMissingRequiredOption) {
    // Each row leaves out exactly one of the four required options, and the message must name that
    // one.
    const BadCase cases[] = {
        {{"--wav", "s", "--character", "guard", "--video-out", "-"},
         "--game is missing (see --help)"},
        {{"--game", "g", "--character", "guard", "--video-out", "-"},
         "--wav is missing (see --help)"},
        {{"--game", "g", "--wav", "s", "--video-out", "-"}, "--character is missing (see --help)"},
        {{"--game", "g", "--wav", "s", "--character", "guard"},
         "--video-out is missing (see --help)"},
    };
    for (const BadCase& c : cases) {
        RenderOptions options;
        std::string error;
        // The false keeps kRequired out; with it in front, the option left out would be supplied
        // after all.
        EXPECT_EQ(Parse(c.arguments, options, error, false), OptionsOutcome::Bad) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(RenderOptions, HelpEndsTheParsingWhereItStands) {
    RenderOptions options;
    std::string error;
    // Help comes back although all required options are absent, so it is answered before they are
    // checked for.
    EXPECT_EQ(Parse({"--help"}, options, error, false), OptionsOutcome::Help);
    // Words are read from left to right: the 0 for --fps is refused before --help is reached. In
    // the next call the size is valid, so parsing gets as far as --help. Sharing options and error
    // between the calls does no harm, as only the outcomes are compared.
    EXPECT_EQ(Parse({"--fps", "0", "--help"}, options, error, false), OptionsOutcome::Bad);
    EXPECT_EQ(Parse({"--size", "100x100", "--help"}, options, error), OptionsOutcome::Help);
}

} // namespace
