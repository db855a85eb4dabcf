/*
 * Turns drawn frames into an animated GIF through an FFmpeg filter graph, an encoder and a muxer.
 * Open must succeed first, then Add takes the frames and Finish ends the file. Add feeds the
 * graph, and Drain carries whatever comes out to the encoder and the muxer. The palette filter
 * gives its palette only when its input ends, so pictures wait inside the graph and are encoded
 * during Finish. kPreviewSeconds is not applied here: the caller chooses which frames to pass.
 */
#include "renderer/preview_gif.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "renderer/ffmpeg_error.h"
#include "renderer/filter_graph.h"

// Works after a failed Open too, since the FFmpeg free functions accept null; muxer_ needs a test
// because pb is reached through it. source_ and sink_ belong to the graph and go with it.
PreviewGif::~PreviewGif() {
    av_packet_free(&packet_);
    av_frame_free(&in_);
    av_frame_free(&out_);
    avcodec_free_context(&encoder_);
    if (muxer_ != nullptr) {
        avio_closep(&muxer_->pb);
        avformat_free_context(muxer_);
    }
    avfilter_graph_free(&graph_);
}

bool PreviewGif::Open(const std::string& path, int width, int height, int framesPerSecond,
                      bool transparent, std::string& error) {
    path_ = path;
    format_ = transparent ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    graph_ = avfilter_graph_alloc();
    // One tick of this time base is one frame, so Add can use the frame index as the timestamp.
    const std::string source = "video_size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":pix_fmt=" + std::to_string(format_) +
                               ":time_base=1/" + std::to_string(framesPerSecond) +
                               ":pixel_aspect=1/1";
    // At 30 frames per second, fps=5 keeps about one frame in six. The width is capped but never
    // enlarged, and -2 picks an even height in proportion: 1920x1080 becomes 480x270, while
    // 320x240 stays. One copy of the pictures builds the palette and the other is mapped to it.
    const std::string chain = "fps=" + std::to_string(kPreviewFps) + ",scale='min(" +
                              std::to_string(kPreviewWidth) +
                              ",iw)':-2,split[a][b];[a]palettegen=max_colors=128[p];"
                              "[b][p]paletteuse=dither=none";
    int status = BuildFilterGraph(graph_, "buffer", source, "buffersink", chain, &source_, &sink_);
    if (status < 0) {
        error = "cannot set up the preview's filters: " + FfmpegError(status);
        return false;
    }
    status = avformat_alloc_output_context2(&muxer_, nullptr, "gif", path.c_str());
    if (status >= 0) {
        status = avio_open(&muxer_->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    if (status < 0) {
        error = "cannot write " + path + ": " + FfmpegError(status);
        return false;
    }
    in_ = av_frame_alloc();
    out_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return true;
}

bool PreviewGif::Drain(bool ended, std::string& error) {
    for (;;) {
        const int got = av_buffersink_get_frame(sink_, out_);
        // EAGAIN means the filters want more input, EOF that they are empty; both end the loop
        // normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            break;
        }
        if (got < 0) {
            error = "making the preview failed: " + FfmpegError(got);
            return false;
        }
        if (encoder_ == nullptr) {
            // Opened with the first picture, whose size the filters decided.
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
            encoder_ = avcodec_alloc_context3(codec);
            encoder_->width = out_->width;
            encoder_->height = out_->height;
            encoder_->pix_fmt = AV_PIX_FMT_PAL8;
            encoder_->time_base = av_buffersink_get_time_base(sink_);
            int status = avcodec_open2(encoder_, codec, nullptr);
            AVStream* stream = avformat_new_stream(muxer_, nullptr);
            if (status >= 0) {
                avcodec_parameters_from_context(stream->codecpar, encoder_);
                stream->time_base = encoder_->time_base;
                AVDictionary* options = nullptr;
                av_dict_set(&options, "loop", "0", 0);
                status = avformat_write_header(muxer_, &options);
                av_dict_free(&options);
            }
            if (status < 0) {
                error = "cannot write " + path_ + ": " + FfmpegError(status);
                return false;
            }
        }
        const int sent = avcodec_send_frame(encoder_, out_);
        av_frame_unref(out_);
        if (sent < 0) {
            error = "encoding the preview failed: " + FfmpegError(sent);
            return false;
        }
        while (avcodec_receive_packet(encoder_, packet_) == 0) {
            // Writing the header may change the stream's time base. Going from fifths to
            // hundredths of a second, for instance, timestamp 3 becomes 60.
            av_packet_rescale_ts(packet_, encoder_->time_base, muxer_->streams[0]->time_base);
            packet_->stream_index = 0;
            if (av_interleaved_write_frame(muxer_, packet_) < 0) {
                error = "cannot write " + path_;
                return false;
            }
        }
    }
    // After its null frame the encoder takes no more pictures, so this is kept for Finish's call.
    if (ended && encoder_ != nullptr) {
        avcodec_send_frame(encoder_, nullptr);
        while (avcodec_receive_packet(encoder_, packet_) == 0) {
            av_packet_rescale_ts(packet_, encoder_->time_base, muxer_->streams[0]->time_base);
            packet_->stream_index = 0;
            av_interleaved_write_frame(muxer_, packet_);
        }
    }
    return true;
}

bool PreviewGif::Add(const FrameView& frame, long long index, std::string& error) {
    av_frame_unref(in_);
    // format_ was settled in Open, so the frame needs 4 bytes a pixel if `transparent` was set
    // there and 3 otherwise.
    in_->format = format_;
    in_->width = frame.width;
    in_->height = frame.height;
    in_->data[0] = const_cast<std::uint8_t*>(frame.top);
    in_->linesize[0] = static_cast<int>(frame.stride);
    in_->pts = index;
    // Not reference counted: the filters take a copy.
    if (const int status = av_buffersrc_write_frame(source_, in_); status < 0) {
        error = "making the preview failed: " + FfmpegError(status);
        return false;
    }
    in_->data[0] = nullptr;
    return Drain(false, error);
}

bool PreviewGif::Finish(std::string& error) {
    // The null frame tells the filters that the input has ended, which releases the palette and
    // the waiting pictures.
    if (const int status = av_buffersrc_add_frame(source_, nullptr); status < 0) {
        error = "making the preview failed: " + FfmpegError(status);
        return false;
    }
    if (!Drain(true, error)) {
        return false;
    }
    // Without an encoder no header was written either, so the trailer must not be attempted.
    if (encoder_ == nullptr) {
        error = "the preview has no pictures";
        return false;
    }
    if (const int status = av_write_trailer(muxer_); status < 0) {
        error = "cannot write " + path_ + ": " + FfmpegError(status);
        return false;
    }
    // Closing flushes the last bytes, so its result counts. It also sets pb to null, which keeps
    // the destructor from closing it again.
    if (avio_closep(&muxer_->pb) < 0) {
        error = "cannot write " + path_;
        return false;
    }
    return true;
}
