// The mouth value from each frame's waveform, and the seconds clock between frames.
#include "plugin/module_loudness.h"
#include "scene/loudness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/plugin_settings.h"
#include "tests/support/seam_recorder.h"

namespace {

// The tracker is process-wide: each test starts from the state at load. timeScale is left as
// loaded, so the clock cases also show its initial value.
class Loudness : public testing::Test {
protected:
    // Runs before each test, so no test sees a history, clock or settings left by an earlier one,
    // whatever order they run in.
    void SetUp() override { Reset(); }

    // Table-driven tests also call this once per row: the history feeds the next mean and the
    // clock the next elapsed time, so a row would otherwise depend on the one before it.
    void Reset() {
        std::memset(loudnessTracker.levelHistory, 0, sizeof loudnessTracker.levelHistory);
        loudnessTracker.clockNow = 0.0f;
        loudnessTracker.clockPrevious = 0.0f;
        std::memset(&module, 0, sizeof module);
        pluginSettings.model = 0;
        pluginSettings.mouth = 3;
    }

    // With the same value in every sample, the expected level can be worked out by hand. The cast
    // keeps the bit pattern: -128 is stored as the byte 0x80, which the table below expects to
    // count as 128.
    void Fill(int channel, std::int8_t value) {
        std::memset(module.waveformData[channel], static_cast<unsigned char>(value),
                    kWaveformLength);
    }

    PluginModule module;
};

// Holds only while no earlier test in the process has written timeScale, since Reset does not
// restore it.
TEST_F(Loudness, TimeScaleIsOneAtLoad) {
    EXPECT_EQ(loudnessTracker.timeScale, 1.0f);
}

// One frame from an all-zero history: the level pushed and the mean returned (a quarter).
TEST_F(Loudness, OneFrameLevelAndMean) {
    // The expected levels amount to the sum of the magnitudes in the first two channels, divided
    // by 6 (5 for model 1, 7 for model 2), times 1 + 0.2 * mouth, and capped at 24. One channel of
    // 64 with mouth 3 gives 64 / 6 * 1.6 = 17.07; two give 34.13, cut to 24.
    const struct {
        const char* name;
        std::int32_t channels;
        std::int8_t channel0, channel1;
        std::int32_t model, mouth;
        float level, mean;
    } cases[] = {
        {"silence", 2, 0, 0, 0, 3, 0.0f, 0.0f},
        {"one channel of 64", 1, 64, 0, 0, 3, 17.066668f, 4.2666669f},
        {"the second channel is not read for one", 1, 64, 127, 0, 3, 17.066668f, 4.2666669f},
        {"two channels of 64 clamp", 2, 64, 64, 0, 3, 24.0f, 6.0f},
        {"-128 everywhere, mouth 9, clamps", 2, -128, -128, 0, 9, 24.0f, 6.0f},
        {"-128 counts 128", 1, -128, 0, 0, 0, 21.333334f, 5.3333335f},
        {"the factor uses the float 0.2", 1, 5, 0, 0, 0, 0.833333373f, 0.208333343f},
        {"-1 counts 1", 1, -1, 0, 0, 0, 0.16666667f, 0.041666668f},
        {"no channels", 0, 64, 64, 0, 3, 0.0f, 0.0f},
        {"negative channel count", -1, 64, 64, 0, 3, 0.0f, 0.0f},
        {"two channels below the clamp", 2, 16, 16, 0, 3, 8.5333338f, 2.1333334f},
        {"more than two channels read two", 3, 16, 16, 0, 3, 8.5333338f, 2.1333334f},
        {"guard", 2, 16, 16, 1, 3, 10.24f, 2.56f},
        {"g-man", 2, 16, 16, 2, 3, 7.3142858f, 1.8285714f},
        {"model 3 is the scientist", 2, 16, 16, 3, 3, 8.5333338f, 2.1333334f},
        {"model -1 is the scientist", 2, 16, 16, -1, 3, 8.5333338f, 2.1333334f},
        {"no lower bound", 1, 64, 0, 0, -10, -10.666667f, -2.6666667f},
    };
    for (const auto& c : cases) {
        Reset();
        module.channelCount = c.channels;
        Fill(0, c.channel0);
        // Filled even when the row has only one channel or none, so that reading a channel beyond
        // the count would change the result.
        Fill(1, c.channel1);
        pluginSettings.model = c.model;
        pluginSettings.mouth = c.mouth;
        // Compared exactly, not within a tolerance: the row with sample 5 expects 0.833333373, one
        // float step above the float nearest to 5 / 6, and EXPECT_FLOAT_EQ would accept both.
        EXPECT_EQ(UpdateLoudness(&module), c.mean) << c.name;
        EXPECT_EQ(loudnessTracker.levelHistory[3], c.level) << c.name;
        // Still zero after one call, which shows that a frame pushes one level and not two.
        EXPECT_EQ(loudnessTracker.levelHistory[2], 0.0f) << c.name;
    }
}

// No Reset between the models: only the newest entry is read, and it does not depend on the older
// ones. The two channels of 16 stay below the cap, which would otherwise hide the ratios: 8.53 for
// model 0, 10.24 for model 1, 7.31 for model 2.
TEST_F(Loudness, CharacterDivisorsScaleTheScientistsLevel) {
    module.channelCount = 2;
    Fill(0, 16);
    Fill(1, 16);
    std::vector<float> levels;
    for (const std::int32_t model : {0, 1, 2}) {
        pluginSettings.model = model;
        UpdateLoudness(&module);
        levels.push_back(loudnessTracker.levelHistory[3]);
    }
    EXPECT_FLOAT_EQ(levels[1], levels[0] * 6.0f / 5.0f);
    EXPECT_FLOAT_EQ(levels[2], levels[0] * 6.0f / 7.0f);
}

// The history keeps the last four levels, oldest first; the mean is over all four.
TEST_F(Loudness, MeanFollowsTheLastFourFrames) {
    module.channelCount = 1;
    pluginSettings.mouth = 0; // factor 1: a channel of v gives the level v / 6
    // The rows are successive frames of one run, so their order matters. In the fifth the 10 of
    // the first has dropped out, leaving (20 + 0 + 1 + 0) / 4 = 5.25.
    const struct {
        std::int8_t sample;
        float history[4];
        float mean;
    } frames[] = {
        {60, {0, 0, 0, 10}, 2.5f},  {-120, {0, 0, 10, 20}, 7.5f}, {0, {0, 10, 20, 0}, 7.5f},
        {6, {10, 20, 0, 1}, 7.75f}, {0, {20, 0, 1, 0}, 5.25f},
    };
    for (const auto& f : frames) {
        Fill(0, f.sample);
        EXPECT_FLOAT_EQ(UpdateLoudness(&module), f.mean) << "sample " << int(f.sample);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(loudnessTracker.levelHistory[i], f.history[i])
                << "sample " << int(f.sample) << " entry " << i;
        }
    }
}

// Each frame's level would be 256 / 6 * 2.8 = 119.5 but enters the history as 24, so the mean
// climbs by 24 / 4 = 6 a frame and stays at 24 once all four entries are full. A cap on the mean
// alone would give 24 at the first frame.
TEST_F(Loudness, LoudFramesInARowReachTheClamp) {
    module.channelCount = 2;
    Fill(0, -128);
    Fill(1, -128);
    pluginSettings.mouth = 9;
    const float means[] = {6.0f, 12.0f, 18.0f, 24.0f, 24.0f};
    for (const float mean : means) {
        EXPECT_EQ(UpdateLoudness(&module), mean);
    }
}

// Elapsed seconds between two tick readings, with the clock held as 32-bit float seconds.
TEST_F(Loudness, ClockReportsElapsedSeconds) {
    // Near 200000 s neighbouring floats are 1/64 s apart, so a short interval shows as a whole
    // step or as nothing. After the tick count wraps, the difference is negative and is returned
    // as it is.
    const struct {
        const char* name;
        std::uint32_t previous, now;
        float elapsed;
    } cases[] = {
        {"same millisecond", 5000, 5000, 0.0f},
        {"16 ms", 1000, 1016, 0.016000032f},
        {"after 200000 s the clock steps by 1/64 s", 200000000, 200000015, 0.015625f},
        {"10 ms vanish in a step", 200000000, 200000010, 0.0f},
        {"tick count wrap", 4294967290u, 5, -4294967.5f},
    };
    for (const auto& c : cases) {
        Reset();
        SetTickCount(c.previous);
        // Only sets the starting point; its result is the whole tick time, because Reset put the
        // clock at zero.
        AdvanceClock();
        SetTickCount(c.now);
        EXPECT_EQ(AdvanceClock(), c.elapsed) << c.name;
        EXPECT_EQ(loudnessTracker.clockPrevious, loudnessTracker.clockNow) << c.name;
    }
}

TEST_F(Loudness, FirstReadingReportsTheWholeTickTime) {
    SetTickCount(123456);
    EXPECT_EQ(AdvanceClock(), 123.456009f);
    EXPECT_EQ(loudnessTracker.clockNow, 123.456009f);
}

} // namespace
