// tobble-video's command line: every value within its range is taken, in each of the forms
// people type; every other one is refused with exactly one line naming it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/frame_feed.h"
#include "renderer/video_options.h"

namespace {

// Feeds lists of words to the command-line parser and checks the outcome it returns, the options
// it fills in and the one error line it gives. The helper builds an argument array as a program
// would receive it and hands over the environment's frame rate as a plain parameter, so a case
// never has to change the real environment. Accepted and refused values sit in tables, and each
// row is parsed into fresh options so that nothing carries over from the row before. The end of
// the file checks the arithmetic that turns a song's length into a number of frames.
OptionsOutcome Parse(const std::vector<std::string>& arguments, VideoOptions& options,
                     std::string& error, const char* environmentFps = nullptr) {
    // Slot 0 holds the program's name, as in main, so an empty list of words still gives a count
    // of 1.
    std::vector<const char*> argv = {"tobble-video"};
    for (const std::string& word : arguments) {
        // These pointers borrow the caller's strings, which live until the full expression with
        // the call ends.
        argv.push_back(word.c_str());
    }
    // No null pointer closes the array, so the count alone tells where the words end.
    return ParseVideoOptions(static_cast<int>(argv.size()), argv.data(), environmentFps, options,
                             error);
}

TEST(VideoOptions, DefaultsAreTheFullHdVideosOfAllThreeInThePluginsColours) {
    VideoOptions options;
    std::string error;
    ASSERT_EQ(Parse({}, options, error), OptionsOutcome::Run) << error;
    // The numbers index the characters in the order scientist, guard, g-man.
    EXPECT_EQ(options.characters, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(options.width, 1920);
    EXPECT_EQ(options.height, 1080);
    EXPECT_EQ(options.framesPerSecond, 30);
    // The colour 008080 in decimal; comparing the three channels as one vector prints them
    // together on a failure.
    EXPECT_EQ((std::vector<int>{options.red, options.green, options.blue}),
              (std::vector<int>{0, 128, 128}));
    EXPECT_EQ(options.head, 1);
    EXPECT_EQ(options.mouth, 3);
    // Kept apart from the antialiasing value itself, so a default can be told from a choice the
    // user typed.
    EXPECT_FALSE(options.antialiasGiven);
    // Parsing succeeds without a song: the empty name is a valid result here, not an error.
    EXPECT_TRUE(options.song.empty());
    EXPECT_TRUE(options.outFolder.empty());
}

struct GoodCase {
    std::vector<std::string> arguments;
    const char* environmentFps;
    // One number per row lets sizes, flags and string comparisons share a table; a true comparison
    // reads as 1. The lambdas capture nothing, which is what lets them convert to this plain
    // pointer.
    long long (*field)(const VideoOptions&);
    long long expected;
};

TEST(VideoOptions, TakesEveryValueInItsRangeInEachForm) {
    using O = const VideoOptions&;
    // The rows take both ends of the size range, and FfA01b splits into ff = 255, a0 = 160 and 1b
    // = 27. The command line's 12 wins over the environment's 25. Asking for g-man, guard, g-man
    // leaves two characters with g-man (2) first, so 2 x 10 + 2 = 22: the repeat is dropped and
    // the order kept. Only the first equals sign splits an option from its value, so --out=a=b
    // names the folder a=b. After a bare -- even a word with dashes is the song.
    const GoodCase cases[] = {
        {{"--size", "64x3840"}, nullptr, [](O o) -> long long { return o.width; }, 64},
        {{"--size=64x3840"}, nullptr, [](O o) -> long long { return o.height; }, 3840},
        {{"--size", "1920X1080"}, nullptr, [](O o) -> long long { return o.width; }, 1920},
        {{"--fps", "240"}, nullptr, [](O o) -> long long { return o.framesPerSecond; }, 240},
        {{}, "25", [](O o) -> long long { return o.framesPerSecond; }, 25},
        {{"--fps", "12"}, "25", [](O o) -> long long { return o.framesPerSecond; }, 12},
        {{"--background", "FfA01b"}, nullptr, [](O o) -> long long { return o.red; }, 255},
        {{"--background=#FfA01b"}, nullptr, [](O o) -> long long { return o.green; }, 160},
        {{"--background", "#FfA01b"}, nullptr, [](O o) -> long long { return o.blue; }, 27},
        {{"--head", "4"}, nullptr, [](O o) -> long long { return o.head; }, 4},
        {{"--mouth", "0"}, nullptr, [](O o) -> long long { return o.mouth; }, 0},
        {{"--character", "g-man", "--character=guard", "--character", "g-man"},
         nullptr,
         [](O o) -> long long { return o.characters.size() * 10 + o.characters[0]; },
         22},
        {{"--antialias", "none"},
         nullptr,
         [](O o) -> long long { return o.antialias == Antialiasing::kNone && o.antialiasGiven; },
         1},
        {{"--antialias=fxaa"},
         nullptr,
         [](O o) -> long long { return o.antialias == Antialiasing::kEdgeSmoothing; },
         1},
        {{"--transparent", "--normalize", "--docs"},
         nullptr,
         [](O o) -> long long { return o.transparent + o.normalize + o.docs; },
         3},
        {{"--", "--song.mp3"}, nullptr, [](O o) -> long long { return o.song == "--song.mp3"; }, 1},
        {{"-"}, nullptr, [](O o) -> long long { return o.song == "-"; }, 1},
        {{"--out=a=b"}, nullptr, [](O o) -> long long { return o.outFolder == "a=b"; }, 1},
    };
    for (const GoodCase& c : cases) {
        VideoOptions options;
        std::string error;
        // A row that fails to parse ends the whole test, since its options would mean nothing; a
        // wrong field below only marks the failure and lets the next rows run.
        ASSERT_EQ(Parse(c.arguments, options, error, c.environmentFps), OptionsOutcome::Run)
            << (c.arguments.empty() ? "" : c.arguments[0]) << ": " << error;
        EXPECT_EQ(c.field(options), c.expected) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
}

struct BadCase {
    std::vector<std::string> arguments;
    const char* environmentFps;
    // Without the program name that the finished program prints in front, and without a newline at
    // the end.
    const char* line; // the one line, exactly
};

TEST(VideoOptions, RefusesEveryOtherValueWithOneLineNamingIt) {
    // The shared end of every size message; rows for --size hold only the part before it, and the
    // loop joins the two.
    const char* size = ": give WxH, each an even number from 64 to 3840, e.g. 1920x1080";
    // The sizes step just outside each rule: 62 is even but too small, 3842 even but too large,
    // 1081 in range but odd. Spaces, tabs, newlines and a plus sign have rows of their own because
    // the C library's number functions would skip or accept them. A value given with an equals
    // sign is reported with a space, so --fps=241 comes back as --fps 241.
    const BadCase cases[] = {
        {{"--size", "62x100"}, nullptr, "--size 62x100"},
        {{"--size", "100x3842"}, nullptr, "--size 100x3842"},
        {{"--size", "1081x1920"}, nullptr, "--size 1081x1920"},
        {{"--size", "1920"}, nullptr, "--size 1920"},
        {{"--size", "1920x"}, nullptr, "--size 1920x"},
        {{"--size", "+640x480"}, nullptr, "--size +640x480"},
        {{"--size", " 640x480"}, nullptr, "--size  640x480"},
        {{"--size", "640x480x2"}, nullptr, "--size 640x480x2"},
        {{"--fps", "0"}, nullptr, "--fps 0: give a whole number from 1 to 240"},
        {{"--fps=241"}, nullptr, "--fps 241: give a whole number from 1 to 240"},
        {{"--fps", "29.97"}, nullptr, "--fps 29.97: give a whole number from 1 to 240"},
        {{"--fps", "\t30"}, nullptr, "--fps \t30: give a whole number from 1 to 240"},
        {{"--fps", "\n30"}, nullptr, "--fps \n30: give a whole number from 1 to 240"},
        {{"--fps", " 30"}, nullptr, "--fps  30: give a whole number from 1 to 240"},
        {{"--fps", "30 "}, nullptr, "--fps 30 : give a whole number from 1 to 240"},
        {{"--fps", "+30"}, nullptr, "--fps +30: give a whole number from 1 to 240"},
        {{"--fps", "0000000030"}, nullptr, "--fps 0000000030: give a whole number from 1 to 240"},
        {{}, "abc", "TOBBLE_DEMO_FPS=abc: give a whole number from 1 to 240"},
        {{}, " 30", "TOBBLE_DEMO_FPS= 30: give a whole number from 1 to 240"},
        {{"--background", "00808"},
         nullptr,
         "--background 00808: give a colour as six hex digits RRGGBB, e.g. 008080"},
        {{"--background", "##008080"},
         nullptr,
         "--background ##008080: give a colour as six hex digits RRGGBB, e.g. 008080"},
        {{"--background=teal00"},
         nullptr,
         "--background teal00: give a colour as six hex digits RRGGBB, e.g. 008080"},
        {{"--head", "0"}, nullptr, "--head 0: give a head from 1 to 4"},
        {{"--head", "5"}, nullptr, "--head 5: give a head from 1 to 4"},
        {{"--mouth", "10"}, nullptr, "--mouth 10: give a mouth scale from 0 to 9"},
        {{"--mouth", "-1"}, nullptr, "--mouth -1: give a mouth scale from 0 to 9"},
        {{"--antialias", "4"}, nullptr, "--antialias 4: give msaa, fxaa or none"},
        {{"--antialias", "MSAA"}, nullptr, "--antialias MSAA: give msaa, fxaa or none"},
        {{"--character", "bob"},
         nullptr,
         "no character 'bob'; the characters are scientist guard g-man"},
        {{"--character", "Scientist"},
         nullptr,
         "no character 'Scientist'; the characters are scientist guard g-man"},
        {{"--out"}, nullptr, "--out needs a value; see --help"},
        {{"--out="}, nullptr, "--out needs a value, not an empty one; see --help"},
        {{"--game", ""}, nullptr, "--game needs a value, not an empty one; see --help"},
        {{"--help=x"}, nullptr, "--help takes no value, not 'x'"},
        {{"--version=1"}, nullptr, "--version takes no value, not '1'"},
        {{"--transparent=yes"}, nullptr, "--transparent takes no value, not 'yes'"},
        {{"--loud"}, nullptr, "unknown option --loud; see --help"},
        {{"-x"}, nullptr, "unknown option -x; see --help"},
        {{"a.mp3", "b.mp3"}, nullptr, "one song only, not both a.mp3 and b.mp3"},
        {{"--", ""}, nullptr, "the song's name is empty"},
        {{"--transparent", "--frames-from", "f"},
         nullptr,
         "--transparent does not go with --frames-from: those frames have no transparency"},
    };
    for (const BadCase& c : cases) {
        VideoOptions options;
        std::string error;
        // A row without arguments must carry an environment value, because building a string from
        // a null pointer is undefined.
        const std::string named = c.arguments.empty() ? c.environmentFps : c.arguments[0];
        ASSERT_EQ(Parse(c.arguments, options, error, c.environmentFps), OptionsOutcome::Bad)
            << named;
        std::string line = c.line;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the line begins with --size.
        if (line.rfind("--size", 0) == 0) {
            line += size;
        }
        EXPECT_EQ(error, line) << named;
    }
}

// --character and --model in the order given, the models' choices, --fit, --together, --info.
TEST(VideoOptions, CharactersAndModelsInTheOrderAsked) {
    VideoOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--model", "models/hgrunt.mdl", "--character", "guard", "--model=a/B.MDL",
                     "--sequence", "3", "--skin=1", "--body", "12", "--fit", "--together"},
                    options, error),
              OptionsOutcome::Run)
        << error;
    // Models and characters share this one list, which keeps the order typed: model, guard, model.
    ASSERT_EQ(options.subjects.size(), 3u);
    EXPECT_EQ(options.subjects[0].model, "models/hgrunt.mdl");
    EXPECT_EQ(options.subjects[1].character, 1);
    EXPECT_EQ(options.subjects[2].model, "a/B.MDL");
    // Only built-in characters are listed here; the two models add nothing to it.
    EXPECT_EQ(options.characters, (std::vector<int>{1}));
    // There is one set of choices for the whole command line, not one for each model.
    EXPECT_EQ(
        (std::vector<int>{options.choices.sequence, options.choices.skin, options.choices.body}),
        (std::vector<int>{3, 1, 12}));
    EXPECT_TRUE(options.fit);
    EXPECT_TRUE(options.together);

    // Models alone make only their videos; without either, the three.
    VideoOptions models;
    ASSERT_EQ(Parse({"--model", "x.mdl"}, models, error), OptionsOutcome::Run) << error;
    EXPECT_EQ(models.subjects.size(), 1u);
    EXPECT_TRUE(models.characters.empty());
    VideoOptions three;
    ASSERT_EQ(Parse({"--together"}, three, error), OptionsOutcome::Run) << error;
    EXPECT_EQ(three.subjects.size(), 3u);
    // -1 means no sequence was asked for. It cannot clash with a typed value, since those start at
    // 0.
    EXPECT_EQ(three.choices.sequence, -1);

    VideoOptions info;
    ASSERT_EQ(Parse({"--info", "models/barney.mdl"}, info, error), OptionsOutcome::Run) << error;
    EXPECT_EQ(info.info, "models/barney.mdl");
}

TEST(VideoOptions, RefusesModelOptionsThatCannotApplyWithOneLine) {
    // A character does not count as a model, so --skin beside guard is still refused. Nine models
    // go one past the limit of --together. --docs is refused only when models have pushed out the
    // default three characters, which is why its message offers two ways out.
    const BadCase cases[] = {
        {{"--sequence", "1"},
         nullptr,
         "--sequence 1 is for the models of --model, and none is given"},
        {{"--character", "guard", "--skin", "2"},
         nullptr,
         "--skin 2 is for the models of --model, and none is given"},
        {{"--model", "x.mdl", "--body", "-1"}, nullptr, "--body -1: give a whole number from 0 up"},
        {{"--model", "x.mdl", "--sequence", "one"},
         nullptr,
         "--sequence one: give a whole number from 0 up"},
        {{"--model"}, nullptr, "--model needs a value; see --help"},
        {{"--info="}, nullptr, "--info needs a value, not an empty one; see --help"},
        {{"--fit=yes"}, nullptr, "--fit takes no value, not 'yes'"},
        {{"--together", "--model", "1", "--model", "2", "--model", "3", "--model", "4", "--model",
          "5", "--model", "6", "--model", "7", "--model", "8", "--model", "9"},
         nullptr,
         "--together shows at most 8 characters and models, not 9"},
        {{"--model", "x.mdl", "--frames-from", "f"},
         nullptr,
         "--frames-from does not go with --model: those frames are the plug-in's own"},
        {{"--together", "--frames-from", "f"},
         nullptr,
         "--frames-from does not go with --together: those frames are the plug-in's own"},
        {{"--model", "x.mdl", "--docs"},
         nullptr,
         "--docs draws the README's pictures of the three characters; give --character too, or no "
         "--model"},
    };
    for (const BadCase& c : cases) {
        VideoOptions options;
        std::string error;
        // Names the row by its expected line, since many rows start with the same --model.
        ASSERT_EQ(Parse(c.arguments, options, error), OptionsOutcome::Bad) << c.line;
        EXPECT_EQ(error, c.line);
    }
}

TEST(VideoOptions, HelpAndVersionWinOverEverythingElse) {
    VideoOptions options;
    std::string error;
    // --help comes last here, after a valid option, and still decides the outcome.
    EXPECT_EQ(Parse({"--fps", "1", "--help"}, options, error), OptionsOutcome::Help);
    EXPECT_EQ(Parse({"-h"}, options, error), OptionsOutcome::Help);
    EXPECT_EQ(Parse({"--version"}, options, error), OptionsOutcome::Version);
}

// The frame count is ceil(samples x fps / rate) in whole numbers: the last frame starts
// before the song ends. In floating point, 0.28 s at 25 fps is 7.000000000000001 frames.
TEST(FrameCount, IsExactInWholeNumbers) {
    // 2240 x 25 / 8000 is exactly 7, so nothing is rounded up; one sample more gives 56025 / 8000,
    // just over 7, and needs an eighth frame.
    EXPECT_EQ(FramesOfSamples(2240, 8000, 25), 7);
    EXPECT_EQ(FramesOfSamples(2241, 8000, 25), 8);
    // Even a single sample gets a frame.
    EXPECT_EQ(FramesOfSamples(1, 44100, 30), 1);
    // An hour of sound: 158,760,000 samples x 30 is 4,762,800,000, more than 32 bits hold, so the
    // product has to be formed in a wider type.
    EXPECT_EQ(FramesOfSamples(44100LL * 3600, 44100, 30), 108000);
    WavAudio song;
    song.sampleRate = 8000;
    song.channelCount = 1;
    song.bitsPerSample = 16;
    song.frameCount = 2240;
    // The same 0.28 s song through the call that takes the rate as a floating-point number; the
    // answer must still be 7, not 8.
    EXPECT_EQ(FramesOfSong(song, 25.0), 7);
}

} // namespace
