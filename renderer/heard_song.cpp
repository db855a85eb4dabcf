/*
 * Decodes a song step by step into a sliding window of 8-bit samples and copies fixed-length
 * blocks out of it. Open decodes the first block to learn the channel count; after that FillBlock
 * drops what lies before the asked position and calls ReadMore until enough is held. With
 * levelling, decoded samples go into the leveller and reach Append only when ReadMore takes them
 * out again.
 */
#include "renderer/heard_song.h"

#include <cstring>

#include "renderer/loudness_leveller.h"

HeardSong::HeardSong() : window_(new std::int8_t[2 * kCapacity]) {}
// Defined here, where LoudnessLeveller is a complete type, because the unique_ptr to it must be
// able to delete it.
HeardSong::~HeardSong() = default;

bool HeardSong::Open(const std::string& path, bool level, std::string& error) {
    if (!decoder_.Open(path, error)) {
        return false;
    }
    // The channel count is known once the first block is decoded.
    const std::int16_t* samples = nullptr;
    const int count = decoder_.Next(&samples);
    channels_ = count > 0 ? decoder_.Channels() : 1;
    if (level) {
        leveller_ = std::make_unique<LoudnessLeveller>();
        if (!leveller_->Open(decoder_.SampleRate(), channels_, error)) {
            return false;
        }
    }
    if (count > 0) {
        if (leveller_) {
            leveller_->Put(samples, count);
        } else {
            Append(samples, count);
        }
    } else {
        ended_ = true;
        if (leveller_) {
            leveller_->Put(nullptr, 0);
        }
    }
    return true;
}

void HeardSong::Append(const std::int16_t* samples, int count) {
    if (held_ + count > kCapacity) {
        count = kCapacity - held_; // cannot happen with the blocks FFmpeg decodes
    }
    std::int8_t* to = window_.get() + 2 * static_cast<std::size_t>(held_);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The shift keeps the high byte with its sign: 12800 becomes 50 and -1 stays -1. A
            // mono song fills slot 0 and leaves slot 1 at zero.
            to[2 * i + c] = c < channels_
                                ? static_cast<std::int8_t>(samples[i * channels_ + c] >> 8)
                                : std::int8_t{0};
        }
    }
    held_ += count;
}

// True means that something moved on, not that the window grew: a block may have gone into the
// leveller with nothing ready yet. Callers therefore loop on their own condition.
bool HeardSong::ReadMore() {
    if (leveller_) {
        const std::int16_t* levelled = nullptr;
        if (const int count = leveller_->Take(&levelled); count > 0) {
            Append(levelled, count);
            return true;
        }
    }
    if (ended_) {
        return false;
    }
    const std::int16_t* samples = nullptr;
    const int count = decoder_.Next(&samples);
    if (count == 0) {
        ended_ = true;
        if (leveller_) {
            leveller_->Put(nullptr, 0);
            return true; // what the filter still holds comes next
        }
        return false;
    }
    if (leveller_) {
        leveller_->Put(samples, count);
    } else {
        Append(samples, count);
    }
    return true;
}

void HeardSong::FillBlock(long long first, std::int8_t block[kWaveformChannels][kWaveformLength]) {
    // Drop what lies before the block, then read until the block is held or the song ends.
    if (first > base_) {
        // With base_ 0, 1152 frames held and first 735, 735 are dropped and 417 stay. When first
        // lies beyond the window, everything goes and the loop below reads on and drops again.
        const long long drop = first - base_ < held_ ? first - base_ : held_;
        std::memmove(window_.get(), window_.get() + 2 * drop,
                     2 * static_cast<std::size_t>(held_ - drop));
        held_ -= static_cast<int>(drop);
        base_ += drop;
        while (base_ < first && ReadMore()) {
            const long long skip = first - base_ < held_ ? first - base_ : held_;
            std::memmove(window_.get(), window_.get() + 2 * skip,
                         2 * static_cast<std::size_t>(held_ - skip));
            held_ -= static_cast<int>(skip);
            base_ += skip;
        }
    }
    while (held_ < kWaveformLength && ReadMore()) {
    }
    for (int i = 0; i < kWaveformLength; ++i) {
        // If the song ended before first, base_ never reached it and the whole block is silent.
        const bool inside = base_ == first && i < held_;
        for (int c = 0; c < kWaveformChannels; ++c) {
            block[c][i] = inside ? window_[2 * static_cast<std::size_t>(i) + c] : std::int8_t{0};
        }
    }
}
