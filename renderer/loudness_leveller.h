#pragma once
// FFmpeg's loudnorm filter (I=-14, TP=-1, LRA=11) over a stream of 16-bit samples, giving
// back 16-bit samples at the same rate and channel count.

#include <cstdint>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class LoudnessLeveller {
public:
    LoudnessLeveller() = default;
    ~LoudnessLeveller();
    LoudnessLeveller(const LoudnessLeveller&) = delete;
    LoudnessLeveller& operator=(const LoudnessLeveller&) = delete;

    bool Open(int sampleRate, int channels, std::string& error);
    // Hands samples in; null and 0 at the end of the song.
    void Put(const std::int16_t* samples, int count);
    // The next levelled samples, valid until the next call; 0 when none are ready.
    int Take(const std::int16_t** samples);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* in_ = nullptr;
    AVFrame* out_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    long long pts_ = 0;
};
