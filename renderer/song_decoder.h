#pragma once
// A song in any format FFmpeg reads, decoded as it is read (memory stays the same however
// long it is): its first audio stream at its own rate, as 16-bit samples of at most two
// channels (more are mixed down to two), interleaved.

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

class SongDecoder {
public:
    SongDecoder() = default;
    ~SongDecoder();
    SongDecoder(const SongDecoder&) = delete;
    SongDecoder& operator=(const SongDecoder&) = delete;

    // False with the reason, as FFmpeg gives it or "FFmpeg finds no audio stream in it (it
    // reads it as FORMAT)".
    bool Open(const std::string& path, std::string& error);
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // The next block of samples: *samples points at `count` sample frames, valid until the
    // next call; 0 at the end of the song. Blocks FFmpeg cannot decode are passed over, as
    // its own programs do.
    int Next(const std::int16_t** samples);

    // For counting only: the next decoded block's sample frames without converting them; 0
    // at the end.
    int NextCount();

private:
    bool Decode(); // the next frame into frame_; false at the end

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int stream_ = -1;
    int sampleRate_ = 0;
    int channels_ = 0;
    bool draining_ = false;
    bool ended_ = false;
    std::int16_t* converted_ = nullptr;
    int convertedCapacity_ = 0; // sample frames
};

// The song's length in sample frames at its own rate, by decoding it all; -1 with the reason
// when it cannot be opened.
long long CountSongSamples(const std::string& path, std::string& error);
