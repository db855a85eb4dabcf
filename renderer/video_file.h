#pragma once
// One music video being written: the frames, encoded by libx264 (yuv420p, CRF 18) or for a
// transparent video by libvpx-vp9 (yuva420p), with the song's sound, encoded as AAC or Opus
// from its own decoding of the song, muxed by libavformat into MP4 (index first, to start
// playing at once) or WebM.

#include <cstdint>
#include <string>

#include "renderer/frame_view.h"
#include "renderer/song_decoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

struct VideoSettings {
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    bool transparent = false; // RGBA frames, VP9 with alpha and Opus in WebM
};

// The rate the sound of an MP4 is encoded at: AAC carries only some rates, so a song at
// another is resampled to the lowest carried rate above its own (which keeps all it holds),
// or to the highest.
int AacSoundRate(int songRate);
// Opus's: its own rates, 48 kHz for any other.
int OpusSoundRate(int songRate);

class VideoFile {
public:
    VideoFile() = default;
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Creates the file at path. False with a one-line reason.
    bool Open(const std::string& path, const VideoSettings& settings, const std::string& song,
              std::string& error);
    // Adds the next frame (RGB, or RGBA when transparent, at least the video's size) and the
    // sound up to the frame's end.
    bool AddFrame(const FrameView& frame, std::string& error);
    // Adds the rest of the sound, ends the streams and writes the index.
    bool Finish(std::string& error);
    int SoundRate() const;

private:
    bool WritePackets(AVCodecContext* codec, AVStream* stream, std::string& error);
    bool AddSoundUpTo(long long songSamples, std::string& error);
    bool EncodeSound(bool flush, std::string& error);

    VideoSettings settings_;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* sound_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* soundStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* soundFrame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    SongDecoder song_;
    bool songEnded_ = false;
    long long songSamples_ = 0; // read from the song so far
    long long soundPts_ = 0;    // sound samples encoded so far
    long long frames_ = 0;
    bool headerWritten_ = false;
    std::uint8_t** converted_ = nullptr;
    int convertedCapacity_ = 0;
};
