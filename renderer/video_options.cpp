/*
 * Turns tobble-video's command line into a VideoOptions, or into one line saying why it was
 * refused. ParseVideoOptions works in two stages: a loop over the arguments stores songs, paths,
 * flags and subjects at once but keeps most numeric and other checked values as text. After the
 * loop, help and version are answered first, then the defaults are filled in, the kept texts are
 * checked by the small parsers in the unnamed namespace, and last come the rules about options
 * that exclude each other. Those parsers share one convention: they return false on bad input and
 * leave their outputs untouched, so a field keeps its default until a valid value replaces it.
 */
#include "renderer/video_options.h"

#include "scene/character_table.h"

#include <algorithm>
#include <cstring>

// The pieces join into one string, so each line needs its own \n. The ranges here are typed out
// and do not follow kSmallestSide, kLargestSide or the limits passed to WholeNumber; a change
// there has to be repeated here and in the error messages. The parser also accepts --raw-frames,
// --frames and --heard-wav, which this text does not list.
const char kVideoUsage[] =
    "usage: tobble-video [options] [--] [SONG]\n"
    "\n"
    "Makes one music video per character of SONG (any audio file FFmpeg reads; default: the\n"
    "demo song), drawn in full HD by the plug-in's own drawing code on an offscreen Mesa\n"
    "context: no X display and no Wine are needed.\n"
    "\n"
    "  --character NAME    scientist, guard or g-man; repeatable (default: all three, unless\n"
    "                      --model is given)\n"
    "  --model MODEL       a model of the game (a member such as models/hgrunt.mdl) or a model\n"
    "                      file on disk, its companions (...T.mdl, ...01.mdl) beside it, letter\n"
    "                      case ignored; repeatable. Framed to nine tenths of the height\n"
    "  --sequence N        the sequence the models play (default 0; see --info)\n"
    "  --skin N            the models' skin family (default 0)\n"
    "  --body N            the models' body number, their sub-models' choice (default 0)\n"
    "  --fit               the three framed from their own size too (whole, nine tenths of the\n"
    "                      height), instead of the plug-in's close-up\n"
    "  --together          one video of all the characters and models side by side (default:\n"
    "                      the three), each framed to the same height: together.mp4\n"
    "  --info MODEL        list MODEL's sequences, body parts, skins and controllers, and whether\n"
    "                      it has a mouth to sing with; makes no video\n"
    "  --game DIR          the characters of the game folder DIR (the one holding valve/pak0.pak\n"
    "                      or valve/models/, letter case ignored) instead of the demo characters\n"
    "  --size WxH          the picture's size, even numbers from 64 to 3840 (default 1920x1080;\n"
    "                      e.g. 1080x1920 upright or 1080x1080 square)\n"
    "  --fps N             frames per second, 1 to 240 (default 30, or TOBBLE_DEMO_FPS)\n"
    "  --background RRGGBB the background colour in hex, #RRGGBB too (default 008080, the\n"
    "                      plug-in's)\n"
    "  --head 1..4         the scientist's head (default 1)\n"
    "  --mouth 0..9        how far the mouth opens, as the plug-in's dialog sets it (default 3)\n"
    "  --transparent       WebM (VP9 with alpha, Opus sound) instead of MP4: the character over a\n"
    "                      fully transparent background, for overlaying in a video editor\n"
    "  --normalize         the mouth follows the song made louder or softer by FFmpeg's loudnorm,\n"
    "                      for quiet or very loud material; the soundtrack stays as it is\n"
    "  --antialias METHOD  msaa, fxaa or none: how the edges are smoothed (default: fxaa where\n"
    "                      the picture is drawn on the processor, msaa on a graphics card).\n"
    "                      fxaa smooths the finished picture and is quick without a graphics\n"
    "                      card, but lines thinner than a pixel (the glasses' wire) break up;\n"
    "                      --antialias msaa draws four real samples a pixel: the finest quality\n"
    "  --out DIR           the output folder (default DEFAULT_OUT)\n"
    "  --docs              also the README's pictures in the output folder: the characters\n"
    "                      at rest and singing (rest-and-singing.png) and one still at the\n"
    "                      song's loudest moment (singing-hd.jpg)\n"
    "  --frames-from FILE  the frames come from FILE, binary PPM images one after the other\n"
    "                      (the stand-in host's --video-out), instead of being drawn here\n"
    "  --version           the program's version\n"
    "  -h, --help          this text\n"
    "  Options also take the form --option=value.\n"
    "\n"
    "Outputs in the output folder (a run replaces only the characters it makes, and each only\n"
    "once it is complete; a run that fails or is interrupted leaves the earlier ones as they\n"
    "were):\n"
    "  <character>.mp4 (or .webm)   H.264 yuv420p and AAC, or VP9 with alpha and Opus\n"
    "  preview-<character>.gif      the first 10 s (or the whole song) at 5 frames a second\n"
    "  stills/<character>/          8 PNG stills through the song (frame_<number>.png)\n"
    "  summary.txt                  what was made and how fast\n"
    "  with --docs: rest-and-singing.png, singing-hd.jpg\n"
    "  A model's outputs are named after its file (hgrunt.mp4), --together's together.mp4.\n"
    "\n"
    "Exit status: 0 done, 1 bad arguments or input, 2 the characters cannot be drawn,\n"
    "129, 130 or 143 interrupted by HUP, INT or TERM.\n";

namespace {

// A whole number of at most five digits within [least, most]: no sign, no spaces.
bool WholeNumber(const std::string& text, int least, int most, int& value) {
    // The length limit keeps std::stoi from throwing: at most 99999 reaches it, which fits an int.
    // Empty text is refused here too, since all_of is true for an empty range. Leading zeros count
    // towards the five, so 00030 gives 30 but 000030 is refused.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int parsed = std::stoi(text);
    if (parsed < least || parsed > most) {
        return false;
    }
    // Written only on success, which lets callers pass a field of the options directly and keep
    // its default when the text is bad.
    value = parsed;
    return true;
}

// Splits at the first x or X: 1920x1080 gives 1920 and 1080. In 64x64x64 the second part is 64x64,
// which WholeNumber refuses because of its x. Both sides must be even, as yuv420p video stores
// colour at half the width and height; 1921x1080 is refused. Neither output changes unless both
// sides pass.
bool ParseSize(const std::string& text, int& width, int& height) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string::npos) {
        return false;
    }
    int w = 0, h = 0;
    if (!WholeNumber(text.substr(0, cross), kSmallestSide, kLargestSide, w) ||
        !WholeNumber(text.substr(cross + 1), kSmallestSide, kLargestSide, h) || w % 2 != 0 ||
        h % 2 != 0) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// The value 0 to 15 of a hex digit in either case, or -1 for any other character, which no digit
// can yield and callers test for.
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

// The text is taken by value so that a leading # can be cut off the copy. Only one is removed; a
// second one fails as a hex digit or makes the text too long.
bool ParseColour(std::string text, VideoOptions& options) {
    if (!text.empty() && text[0] == '#') {
        text.erase(0, 1);
    }
    // This check has to come before the loop, which reads positions 0 to 5 without testing the
    // length.
    if (text.size() != 6) {
        return false;
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // Two digits make a channel: FF8000 gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then
        // 0. The channels go into the options only after all three have been read, so a bad last
        // digit leaves the colour as it was.
        channels[i] = high * 16 + low;
    }
    options.red = channels[0];
    options.green = channels[1];
    options.blue = channels[2];
    return true;
}

// Compares the characters, not the pointers, because name is a std::string. The whole name has to
// match, so shortened options are not recognised.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

} // namespace

// Expects options fresh with their defaults: the lists are appended to, and fields without an
// option are left alone. On any outcome but Run, options may be partly filled, as the loop stores
// values while it goes. error is written only with Bad. argv[0], the program's name, is skipped.
OptionsOutcome ParseVideoOptions(int argc, const char* const* argv, const char* environmentFps,
                                 VideoOptions& options, std::string& error) {
    // Lets each refusal be a single return statement that sets error and yields Bad together.
    const auto bad = [&error](const std::string& line) {
        error = line;
        return OptionsOutcome::Bad;
    };
    bool optionsEnded = false;
    bool songGiven = false;
    bool help = false, version = false;
    // Values kept as text until the loop is over. Empty means not given, which holds because the
    // loop refuses empty values. When an option is repeated the last one wins, and the earlier
    // text is never checked.
    std::string size, fps, background, head, mouth, antialias, frames;
    std::string sequence, skin, body;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" everything counts as a song, even a name starting with a dash; a lone "-"
        // does so at any time. The empty test has to stand before arg[0] is compared, and sends an
        // empty argument to the refusal below.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (songGiven) {
                return bad("one song only, not both " + options.song + " and " + arg);
            }
            if (arg.empty()) {
                return bad("the song's name is empty");
            }
            options.song = arg;
            songGiven = true;
            continue;
        }
        std::string name = arg, value;
        bool inline_ = false;
        // rfind with position 0 only tests whether arg starts with "--", so -h=1 is not split and
        // ends as an unknown option. The split is at the first equals sign: --out=a=b gives the
        // value a=b.
        if (const std::size_t equals = arg.find('=');
            arg.rfind("--", 0) == 0 && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inline_ = true;
        }
        // "--=x" also leaves the name "--", but inline_ keeps it from ending the options; it falls
        // through to the unknown option message.
        if (name == "--" && !inline_) {
            optionsEnded = true;
        } else if (IsOneOf(name, {"--game", "--character", "--size", "--fps", "--background",
                                  "--head", "--mouth", "--out", "--antialias", "--frames-from",
                                  "--raw-frames", "--frames", "--heard-wav", "--model",
                                  "--sequence", "--skin", "--body", "--info"})) {
            if (!inline_) {
                if (i + 1 >= argc) {
                    return bad(name + " needs a value; see --help");
                }
                // The next argument is taken whatever it looks like, even with a leading dash: in
                // "--fps --docs" the value is --docs, which the number check refuses later.
                // Advancing i keeps the loop from reading it again as an option.
                value = argv[++i];
            }
            if (value.empty()) {
                return bad(name + " needs a value, not an empty one; see --help");
            }
            if (name == "--game") {
                options.gameFolder = value;
            } else if (name == "--character") {
                // Checked at once rather than after the loop, so an unknown name is refused even
                // when --help follows. A negative result means no such character; the message
                // lists the names from the table, so it keeps up with changes there.
                const int character = CharacterNamed(value);
                if (character < 0) {
                    std::string names;
                    for (const CharacterRow& row : kCharacterTable) {
                        names += std::string(names.empty() ? "" : " ") + row.name;
                    }
                    return bad("no character '" + value + "'; the characters are " + names);
                }
                // A character named twice is kept once, at its first place. characters and
                // subjects grow together here, so the two lists agree on the order of the
                // characters.
                if (std::find(options.characters.begin(), options.characters.end(), character) ==
                    options.characters.end()) {
                    options.characters.push_back(character);
                    options.subjects.push_back({character, ""});
                }
            } else if (name == "--model") {
                // The -1 marks a subject as a model rather than a row of the character table; the
                // search for models after the loop relies on it. Models go into subjects only,
                // never into characters.
                options.subjects.push_back({-1, value});
            } else if (name == "--sequence") {
                sequence = value;
            } else if (name == "--skin") {
                skin = value;
            } else if (name == "--body") {
                body = value;
            } else if (name == "--info") {
                options.info = value;
            } else if (name == "--size") {
                size = value;
            } else if (name == "--fps") {
                fps = value;
            } else if (name == "--background") {
                background = value;
            } else if (name == "--head") {
                head = value;
            } else if (name == "--mouth") {
                mouth = value;
            } else if (name == "--out") {
                options.outFolder = value;
            } else if (name == "--antialias") {
                antialias = value;
            } else if (name == "--frames-from") {
                options.framesFrom = value;
            } else if (name == "--heard-wav") {
                options.heardWav = value;
            } else if (name == "--raw-frames") {
                options.rawFrames = value;
            } else {
                // Only --frames is left for this branch. A name added to the list above without a
                // branch of its own would end up here and be taken as a frame count.
                frames = value;
            }
        } else if (IsOneOf(name, {"--transparent", "--docs", "--normalize", "--help", "-h",
                                  "--version", "--fit", "--together"})) {
            if (inline_) {
                return bad(name + " takes no value, not '" + value + "'");
            }
            if (name == "--transparent") {
                options.transparent = true;
            } else if (name == "--docs") {
                options.docs = true;
            } else if (name == "--normalize") {
                options.normalize = true;
            } else if (name == "--version") {
                version = true;
            } else if (name == "--fit") {
                options.fit = true;
            } else if (name == "--together") {
                options.together = true;
            } else {
                help = true;
            }
        } else {
            return bad("unknown option " + arg + "; see --help");
        }
    }
    // Answered before the kept texts are checked, so "--fps abc --help" still shows the help. Help
    // also wins when both it and --version are given.
    if (help) {
        return OptionsOutcome::Help;
    }
    if (version) {
        return OptionsOutcome::Version;
    }
    const bool models = std::any_of(options.subjects.begin(), options.subjects.end(),
                                    [](const ShowSubject& s) { return s.character < 0; });
    // Subjects are empty only when neither --character nor --model was given. With --model alone,
    // characters stays empty, and the --docs check below depends on that.
    if (options.subjects.empty()) {
        options.characters = {0, 1, 2};
        options.subjects = {{0, ""}, {1, ""}, {2, ""}};
    }
    // The members are references, so writing choice.value lands in options.choices even though the
    // array is const.
    const struct {
        const char* option;
        const std::string& text;
        std::int32_t& value;
    } choices[] = {{"--sequence", sequence, options.choices.sequence},
                   {"--skin", skin, options.choices.skin},
                   {"--body", body, options.choices.body}};
    for (const auto& choice : choices) {
        if (choice.text.empty()) {
            continue;
        }
        int number = 0;
        if (!WholeNumber(choice.text, 0, 99999, number)) {
            return bad(std::string(choice.option) + " " + choice.text +
                       ": give a whole number from 0 up");
        }
        // Tested by whether the option was given, not by its value: even --skin 0 is refused
        // without a model.
        if (!models) {
            return bad(std::string(choice.option) + " " + choice.text +
                       " is for the models of --model, and none is given");
        }
        choice.value = number;
    }
    // --fps wins over the environment, whose value is then not even checked. The null test comes
    // first because a null pointer must not be turned into a std::string; a variable that is set
    // but empty is refused.
    if (!fps.empty()) {
        if (!WholeNumber(fps, 1, 240, options.framesPerSecond)) {
            return bad("--fps " + fps + ": give a whole number from 1 to 240");
        }
    } else if (environmentFps != nullptr &&
               !WholeNumber(environmentFps, 1, 240, options.framesPerSecond)) {
        return bad(std::string("TOBBLE_DEMO_FPS=") + environmentFps +
                   ": give a whole number from 1 to 240");
    }
    if (!size.empty() && !ParseSize(size, options.width, options.height)) {
        return bad("--size " + size +
                   ": give WxH, each an even number from 64 to 3840, e.g. 1920x1080");
    }
    if (!background.empty() && !ParseColour(background, options)) {
        return bad("--background " + background +
                   ": give a colour as six hex digits RRGGBB, e.g. 008080");
    }
    if (!head.empty() && !WholeNumber(head, 1, 4, options.head)) {
        return bad("--head " + head + ": give a head from 1 to 4");
    }
    if (!mouth.empty() && !WholeNumber(mouth, 0, 9, options.mouth)) {
        return bad("--mouth " + mouth + ": give a mouth scale from 0 to 9");
    }
    if (!antialias.empty()) {
        if (!ParseAntialiasing(antialias, &options.antialias)) {
            return bad("--antialias " + antialias + ": give msaa, fxaa or none");
        }
        // antialias holds a method from the start, so its value alone cannot show whether the user
        // chose it; this flag does.
        options.antialiasGiven = true;
    }
    if (!frames.empty()) {
        // WholeNumber fills an int while options.frames is a long long, hence the step through
        // count. As signs are refused, the default -1 for the song's length cannot be typed in,
        // but 0 is accepted.
        int count = 0;
        if (!WholeNumber(frames, 0, 99999, count)) {
            return bad("--frames " + frames + ": give a whole number from 0 to 99999");
        }
        options.frames = count;
    }
    // Counted after the defaults are filled in, so --together on its own counts three subjects.
    if (options.together && options.subjects.size() > std::size_t(kMaxStageCharacters)) {
        return bad("--together shows at most " + std::to_string(kMaxStageCharacters) +
                   " characters and models, not " + std::to_string(options.subjects.size()));
    }
    // Only the first conflict is named, in the order --model, --together, --fit.
    if (!options.framesFrom.empty() && (models || options.together || options.fit)) {
        return bad(std::string("--frames-from does not go with ") +
                   (models             ? "--model"
                    : options.together ? "--together"
                                       : "--fit") +
                   ": those frames are the plug-in's own");
    }
    if (options.docs && options.characters.empty()) {
        return bad("--docs draws the README's pictures of the three characters; give --character "
                   "too, or no --model");
    }
    if (!options.framesFrom.empty() && options.transparent) {
        return bad("--transparent does not go with --frames-from: those frames have no "
                   "transparency");
    }
    return OptionsOutcome::Run;
}
