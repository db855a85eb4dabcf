#pragma once
// The song as the character hears it, read as the frames go: each frame's block of 576
// samples per channel from the frame's start on, in signed 8 bits (the high byte of each
// 16-bit sample), as the player hands them to the plug-in. With levelling, FFmpeg's loudnorm
// first makes the song louder or softer, at the song's own rate and channels, so that its
// samples line up with the song's.

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/song_decoder.h"
#include "scene/waveform_block.h"

class LoudnessLeveller;

class HeardSong {
public:
    HeardSong();
    ~HeardSong();
    HeardSong(const HeardSong&) = delete;
    HeardSong& operator=(const HeardSong&) = delete;

    bool Open(const std::string& path, bool level, std::string& error);
    int SampleRate() const { return decoder_.SampleRate(); }
    int Channels() const { return channels_; }

    // Fills both channels of the block with the samples from sample frame `first` on; the
    // calls' `first` never goes back. Past the song's end, and in a channel the song lacks,
    // the block is silent.
    void FillBlock(long long first, std::int8_t block[kWaveformChannels][kWaveformLength]);

private:
    void Append(const std::int16_t* samples, int count);
    bool ReadMore(); // false at the end

    SongDecoder decoder_;
    std::unique_ptr<LoudnessLeveller> leveller_;
    int channels_ = 0;
    bool ended_ = false;
    // The samples from sample frame base_ on, interleaved, two slots a frame.
    static constexpr int kCapacity = 1 << 21;
    std::unique_ptr<std::int8_t[]> window_;
    long long base_ = 0;
    int held_ = 0;
};
