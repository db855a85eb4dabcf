// The host's own parts: reading WAV files, the waveform handed over per frame, PNG files.

#include <gtest/gtest.h>

#include "audio/frame_feed.h"
#include "audio/wav_file.h"
#include "tests/e2e/png_reader.h"
#include "tests/e2e/wav_bytes.h"
#include "tools/host/host_options.h"
#include "tools/host/png_file.h"

namespace {

// Feeds the host's helpers input built in memory and compares what comes back with values written
// out in the tests. WAV images are put together chunk by chunk, parsed into a WavAudio and then
// read sample by sample, either directly or through a FrameFeed that points at the parsed audio.
// PNG pixels go through the encoder and back through the tests' own decoder, and the options come
// from argument arrays. The tests share no state, so their order does not matter.
struct WavCase {
    const char* name;
    std::vector<std::uint8_t> image;
    int rate, channels, bits;
    std::size_t frames;
};

TEST(WavFile, ReadsPcmLayoutsAndSkipsOtherChunks) {
    // The tag 0xFFFE says that the real format stands in the extension appended here. Its size of
    // 22 counts what follows it: 2 bytes of valid bits, 4 of mask and 2 + 14 of sub-format.
    std::vector<std::uint8_t> extensible = FormatBody(0xFFFE, 2, 48000, 16);
    AppendLittle(extensible, 22, 2); // extension size
    AppendLittle(extensible, 16, 2); // valid bits
    AppendLittle(extensible, 3, 4);  // channel mask
    AppendLittle(extensible, 1, 2);  // sub-format: PCM, then the rest of its GUID
    extensible.resize(extensible.size() + 14, 0);

    // Four mono samples of 2 bytes are 8 bytes of data at the end of the image. With 3 cut off, 5
    // remain: two whole frames and a stray byte that must not count.
    std::vector<std::uint8_t> truncated = PcmWav(1, 8000, 16, Samples16({1, 2, 3, 4}));
    truncated.resize(truncated.size() - 3); // data chunk claims 8 bytes, 5 remain

    // The four numbers are rate, channels, bits and frames; six 16-bit samples in two channels,
    // for example, make 3 frames. The LIST chunk has 3 bytes, and RIFF chunks start at even
    // offsets, so the parser must step over a fourth to find the format. With the data first, the
    // frame count can be worked out only once the format has been read.
    const std::vector<WavCase> cases = {
        {"16-bit stereo", PcmWav(2, 44100, 16, Samples16({1, 2, 3, 4, 5, 6})), 44100, 2, 16, 3},
        {"8-bit mono", PcmWav(1, 11025, 8, {1, 2, 3, 4, 5}), 11025, 1, 8, 5},
        {"odd-sized chunk before the format",
         WavImage({{"LIST", {1, 2, 3}}, {"fmt ", FormatBody(1, 1, 22050, 8)}, {"data", {9, 9}}}),
         22050, 1, 8, 2},
        {"extensible PCM", WavImage({{"fmt ", extensible}, {"data", Samples16({0, 0})}}), 48000, 2,
         16, 1},
        {"data cut short: whole frames only", truncated, 8000, 1, 16, 2},
        {"data before the format",
         WavImage({{"data", {5, 6, 7}}, {"fmt ", FormatBody(1, 1, 8000, 8)}}), 8000, 1, 8, 3},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        WavAudio audio;
        std::string error;
        // Fatal, because the fields compared below mean nothing after a failed parse.
        ASSERT_TRUE(ParseWav(c.image.data(), c.image.size(), audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, c.rate);
        EXPECT_EQ(audio.channelCount, c.channels);
        EXPECT_EQ(audio.bitsPerSample, c.bits);
        EXPECT_EQ(audio.frameCount, c.frames);
        // The data holds whole frames and no remainder: the truncated case must keep 2 * 1 * 2 = 4
        // bytes of its 5.
        EXPECT_EQ(audio.data.size(), c.frames * c.channels * (c.bits / 8));
    }
}

TEST(WavFile, RejectsWhatItCannotRead) {
    // 14 bytes are more than the 12 of a RIFF header, so shortness alone cannot be the reason for
    // the refusal.
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w',
                                            'o', 'r', 'l', 'd', '!', '!', '!'};
    std::vector<std::uint8_t> hugeFormat = PcmWav(1, 8000, 8, {1});
    // Bytes 16 to 19 are the chunk's size, low byte first, so these two make it 65535.
    hugeFormat[16] = 0xFF; // format chunk size far beyond the file
    hugeFormat[17] = 0xFF;
    // The reason is a fragment that the message must contain, so a case refused for a different
    // cause fails too. The oversized format chunk is to be reported as missing data, since its
    // claimed length covers everything behind it.
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
        const char* reason;
    } cases[] = {
        {"text", text, "not a WAV"},
        {"RIFF without WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV"},
        {"24-bit", PcmWav(2, 44100, 24, std::vector<std::uint8_t>(12)), "24-bit"},
        {"compressed", WavImage({{"fmt ", FormatBody(2, 1, 8000, 4)}, {"data", {1, 2}}}),
         "compressed"},
        {"float", WavImage({{"fmt ", FormatBody(3, 1, 8000, 32)}, {"data", {}}}), "compressed"},
        {"three channels", PcmWav(3, 8000, 8, {1, 2, 3}), "3 channels"},
        {"no data", WavImage({{"fmt ", FormatBody(1, 1, 8000, 8)}}), "no data chunk"},
        {"no format", WavImage({{"data", {1, 2}}}), "no format chunk"},
        {"format chunk cut short", hugeFormat, "no data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavAudio audio;
        std::string error;
        EXPECT_FALSE(ParseWav(c.image.data(), c.image.size(), audio, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(WavFile, SamplesBecomeSigned8Bit) {
    // Samples are interleaved, so these six make three frames of left and right.
    const std::vector<std::uint8_t> sixteen =
        PcmWav(2, 8000, 16, Samples16({-32768, 32767, -1, 256, 255, -257}));
    const std::vector<std::uint8_t> eight = PcmWav(1, 8000, 8, {0, 255, 128, 127});
    WavAudio a16, a8;
    std::string error;
    ASSERT_TRUE(ParseWav(sixteen.data(), sixteen.size(), a16, error));
    ASSERT_TRUE(ParseWav(eight.data(), eight.size(), a8, error));
    // The result is the high byte of the 16-bit sample, which rounds down and not towards zero:
    // 255 becomes 0, -1 stays -1 and -257 (0xFEFF) becomes -2.
    const int expected16[3][2] = {{-128, 127}, {-1, 1}, {0, -2}};
    for (int frame = 0; frame < 3; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(WavSample8(a16, frame, channel), expected16[frame][channel])
                << frame << "/" << channel;
        }
    }
    // 8-bit WAV samples are unsigned with silence at 128, so 128 is subtracted: 0 becomes -128 and
    // 127 becomes -1.
    const int expected8[4] = {-128, 127, 0, -1};
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(WavSample8(a8, frame, 0), expected8[frame]) << frame;
    }
    // Past the end, and a channel the file lacks, are silence.
    EXPECT_EQ(WavSample8(a8, 4, 0), 0);
    EXPECT_EQ(WavSample8(a8, 0, 1), 0);
}

TEST(FrameFeed, TakesTheSamplesAtTheFramesTime) {
    // 8-bit mono whose sample n holds (n mod 200) + 28, so the position can be read back.
    const int rate = 6000;
    std::vector<std::uint8_t> ramp(rate);
    for (int n = 0; n < rate; ++n) {
        // The values run from 28 to 227 and so fit a byte. The period of 200 differs from the 240
        // samples of a frame, so a feed that is one frame off reads values shifted by 40 and is
        // noticed.
        ramp[n] = static_cast<std::uint8_t>(n % 200 + 28);
    }
    const std::vector<std::uint8_t> image = PcmWav(1, rate, 8, ramp);
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(ParseWav(image.data(), image.size(), audio, error));
    // The feed gets the address of the audio, which must therefore outlive it.
    FrameFeed feed{FeedSource::Audio, &audio, rate, 1, 25.0};

    std::int8_t waveform[kWaveformChannels][kWaveformLength];
    // Frame 24 is the last of the one second of audio: it starts at sample 5760 and has 240 left.
    // What the waveform holds beyond those must be zero.
    for (const std::int64_t frame : {0, 3, 24}) {
        SCOPED_TRACE(frame);
        // A filler other than zero shows up entries that the call leaves unwritten, above all in
        // the silent second channel.
        std::memset(waveform, 0x55, sizeof waveform);
        FillFrameWaveform(feed, frame, waveform);
        const std::int64_t first = frame * rate / 25; // 240 samples per frame
        for (int i = 0; i < kWaveformLength; ++i) {
            const std::int64_t n = first + i;
            const int expected = n < rate ? static_cast<int>(n % 200 + 28) - 128 : 0;
            ASSERT_EQ(waveform[0][i], expected) << i;
            ASSERT_EQ(waveform[1][i], 0) << i; // mono: the second channel is silent
        }
    }
}

TEST(FrameFeed, SilenceAndLoudSquareWave) {
    std::int8_t waveform[kWaveformChannels][kWaveformLength];
    // Neither source used in this test reads a file, so the audio pointer may be null.
    FrameFeed feed{FeedSource::Loud, nullptr, 44100, 2, 30.0};
    FillFrameWaveform(feed, 5, waveform);
    int highs = 0;
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < kWaveformLength; ++i) {
            const int value = waveform[channel][i];
            ASSERT_TRUE(value == 127 || value == -128) << value;
            highs += value == 127;
        }
    }
    // The count runs over both channels together; a wave stuck at its low value would give 0.
    EXPECT_GT(highs, 400); // both halves of the wave are present
    EXPECT_LT(highs, 752);

    // The buffer still holds the loud wave, so the zeros expected below must really have been
    // written.
    feed.source = FeedSource::Silence;
    FillFrameWaveform(feed, 5, waveform);
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < kWaveformLength; ++i) {
            ASSERT_EQ(waveform[channel][i], 0);
        }
    }
}

// The decoder is the tests' own, so the encoder is not checked against itself. A row of 200 pixels
// takes 601 bytes, one of them the filter type, and a stored deflate block holds at most 65535,
// hence the second block. The 3 x 2 image would show a width and height that were swapped.
TEST(PngFile, RoundTripsPixelsAcrossSeveralStoredBlocks) {
    // 200 x 120 RGB rows are 72120 bytes of image data: two stored blocks.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{200, 120}}) {
        SCOPED_TRACE(width);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            // Neighbouring bytes differ, so swapped channels or shifted rows do not go unnoticed;
            // the cast keeps the value modulo 256.
            rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
        }
        PngImage image;
        std::string error;
        ASSERT_TRUE(DecodePng(EncodePng(width, height, rgb), image, error)) << error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.rgb, rgb);
    }
}

TEST(PngFile, ChecksumsMatchKnownValues) {
    // These nine digits are the customary check input for checksums. For Adler-32 the low half is
    // 1 plus the sum of the bytes, 1 + 477 = 478 = 0x01DE.
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(Crc32(bytes, text.size()), 0xCBF43926u);
    EXPECT_EQ(Adler32(bytes, text.size()), 0x091E01DEu);
}

TEST(HostOptions, ParsesValuesAndRejectsBadOnes) {
    // The last value is a lone dash, which must be taken as the value of --video-out although it
    // begins like an option. A frame count of 0 is valid, unlike the rate of 0 refused below.
    const char* good[] = {"host",   "--dll",         "a.dll", "--fps",        "25",
                          "--fast", "--save-frames", "out",   "--save-every", "15",
                          "--loud", "--frames",      "0",     "--video-out",  "-"};
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(15, good, options, error)) << error;
    EXPECT_EQ(options.videoPath, "-");
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.dllPath, "a.dll");
    EXPECT_EQ(options.framesPerSecond, 25.0);
    EXPECT_EQ(options.frames, 0);
    EXPECT_EQ(options.saveFolder, "out");
    EXPECT_EQ(options.saveEvery, 15);
    EXPECT_TRUE(options.fast);
    EXPECT_TRUE(options.loud);

    // From the third case on, each adds one mistake to the otherwise sufficient "--dll a", so the
    // refusal can be put down to that mistake.
    const std::vector<std::vector<const char*>> bad = {
        {"host"},                                      // no library
        {"host", "--dll"},                             // missing value
        {"host", "--dll", "a", "--fps", "0"},          // no rate
        {"host", "--dll", "a", "--frames", "-2"},      // negative count
        {"host", "--dll", "a", "--save-every", "x"},   // not a number
        {"host", "--dll", "a", "--silence", "--loud"}, // contradiction
        {"host", "--dll", "a", "--colour"},            // unknown
        {"host", "--dll", "a", "--video-out"},         // missing value
    };
    for (const auto& argv : bad) {
        // Fresh for each case, so that an option set by an earlier one cannot cause the refusal.
        HostOptions rejected;
        EXPECT_FALSE(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), rejected, error))
            << argv.back();
        EXPECT_FALSE(error.empty());
    }

    // Help asks for nothing else, and what follows it is not looked at.
    const char* help[] = {"host", "--help", "--fps", "0"};
    HostOptions helped;
    EXPECT_TRUE(ParseHostOptions(4, help, helped, error));
    EXPECT_TRUE(helped.help);
}

} // namespace
