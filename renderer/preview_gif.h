#pragma once
// The preview: an animated GIF of the video's first seconds at 5 frames a second, at most
// 480 pixels wide, with a palette of its own (FFmpeg's palettegen and paletteuse), made from
// the frames as they are drawn.

#include <string>

#include "renderer/frame_view.h"

struct AVFilterGraph;
struct AVFilterContext;
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

inline constexpr int kPreviewSeconds = 10;
inline constexpr int kPreviewFps = 5;
inline constexpr int kPreviewWidth = 480;

class PreviewGif {
public:
    PreviewGif() = default;
    ~PreviewGif();
    PreviewGif(const PreviewGif&) = delete;
    PreviewGif& operator=(const PreviewGif&) = delete;

    bool Open(const std::string& path, int width, int height, int framesPerSecond, bool transparent,
              std::string& error);
    // Frame `index` of the video; frames after the preview's seconds are not needed.
    bool Add(const FrameView& frame, long long index, std::string& error);
    bool Finish(std::string& error);

private:
    bool Drain(bool ended, std::string& error);

    std::string path_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVFrame* in_ = nullptr;
    AVFrame* out_ = nullptr;
    AVPacket* packet_ = nullptr;
    int format_ = 0;
};
