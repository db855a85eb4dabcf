/*
 * Encodes a single picture held in memory into one image file. WritePng wraps the caller's pixels
 * in an AVFrame and WriteJpeg converts them into one; Encode then pushes that frame through a
 * freshly opened FFmpeg encoder and writes the one packet it gets back. A failure inside Encode
 * leaves its reason in `error` and comes back as false through both.
 */
#include "renderer/picture_files.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "renderer/ffmpeg_error.h"

namespace {

bool Encode(const char* encoder, AVFrame* frame, const std::string& path, int quality,
            std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) {
        error = std::string("FFmpeg has no ") + encoder + " encoder";
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = frame->width;
    context->height = frame->height;
    context->pix_fmt = static_cast<AVPixelFormat>(frame->format);
    context->time_base = AVRational{1, 25};
    // Only a positive quality switches on a fixed quantiser scale, given in FFmpeg's lambda units:
    // WriteJpeg's 3 becomes 3 * FF_QP2LAMBDA. WritePng passes 0 and skips this.
    if (quality > 0) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * quality;
        frame->quality = context->global_quality;
    }
    AVPacket* packet = av_packet_alloc();
    int status = avcodec_open2(context, codec, nullptr);
    if (status >= 0) {
        status = avcodec_send_frame(context, frame);
    }
    if (status >= 0) {
        // The null frame ends the input, so the encoder hands over its packet instead of asking
        // for more frames.
        status = avcodec_send_frame(context, nullptr);
    }
    if (status >= 0) {
        status = avcodec_receive_packet(context, packet);
    }
    bool written = false;
    if (status < 0) {
        error = "cannot encode " + path + ": " + FfmpegError(status);
    } else if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size), file) ==
                  static_cast<std::size_t>(packet->size);
        // stdio may hold bytes back until fclose, so a full disk can show up only here. fclose
        // stands first so that the file is closed even after a short fwrite.
        written = std::fclose(file) == 0 && written;
        if (!written) {
            error = "cannot write " + path;
        }
    } else {
        error = "cannot write " + path;
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return written;
}

} // namespace

bool WritePng(const std::string& path, const FrameView& picture, std::string& error) {
    AVFrame* frame = av_frame_alloc();
    frame->format = picture.channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    frame->width = picture.width;
    frame->height = picture.height;
    // The frame borrows the caller's pixels without a buffer reference, so av_frame_free leaves
    // them alone.
    frame->data[0] = const_cast<std::uint8_t*>(picture.top);
    frame->linesize[0] = static_cast<int>(picture.stride);
    const bool written = Encode("png", frame, path, 0, error);
    av_frame_free(&frame);
    return written;
}

bool WriteJpeg(const std::string& path, const FrameView& picture, std::string& error) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUVJ420P;
    // 4:2:0 keeps one chroma sample per 2x2 pixels, so an odd last column or row is dropped:
    // 641x481 becomes 640x480.
    frame->width = picture.width & ~1;
    frame->height = picture.height & ~1;
    av_frame_get_buffer(frame, 0);
    SwsContext* scaler = sws_getContext(
        frame->width, frame->height, picture.channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
        frame->width, frame->height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const std::uint8_t* rows[1] = {picture.top};
    const int strides[1] = {static_cast<int>(picture.stride)};
    sws_scale(scaler, rows, strides, 0, frame->height, frame->data, frame->linesize);
    sws_freeContext(scaler);
    const bool written = Encode("mjpeg", frame, path, 3, error);
    av_frame_free(&frame);
    return written;
}
