/*
 * Runs 16-bit samples through an FFmpeg filter graph that evens out their loudness. Open builds
 * the graph and must succeed before Put and Take are used. Put copies a block into the graph, and
 * Take is then called until it returns 0, since one block in need not give one block out.
 */
#include "renderer/loudness_leveller.h"

#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "renderer/ffmpeg_error.h"
#include "renderer/filter_graph.h"

LoudnessLeveller::~LoudnessLeveller() {
    av_frame_free(&in_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
}

bool LoudnessLeveller::Open(int sampleRate, int channels, std::string& error) {
    channels_ = channels;
    sampleRate_ = sampleRate;
    graph_ = avfilter_graph_alloc();
    const char* layout = channels == 1 ? "mono" : "stereo";
    const std::string source =
        "sample_rate=" + std::to_string(sampleRate) + ":sample_fmt=s16:channel_layout=" + layout;
    // loudnorm changes the sample rate and format inside the graph, so aresample and aformat bring
    // both back to what came in.
    const std::string chain =
        "loudnorm=I=-14:TP=-1:LRA=11,aresample=" + std::to_string(sampleRate) +
        ",aformat=sample_fmts=s16:channel_layouts=" + layout;
    const int status =
        BuildFilterGraph(graph_, "abuffer", source, "abuffersink", chain, &source_, &sink_);
    if (status < 0) {
        error = "FFmpeg's loudnorm cannot be set up: " + FfmpegError(status);
        return false;
    }
    in_ = av_frame_alloc();
    out_ = av_frame_alloc();
    return true;
}

void LoudnessLeveller::Put(const std::int16_t* samples, int count) {
    if (samples == nullptr || count == 0) {
        // The end: what the filter holds comes out. Refused only once it has ended.
        if (av_buffersrc_add_frame(source_, nullptr) < 0) {
            pts_ = -1;
        }
        return;
    }
    // The format, layout and sample count must be set before av_frame_get_buffer, which sizes the
    // buffer from them.
    av_frame_unref(in_);
    in_->format = AV_SAMPLE_FMT_S16;
    in_->sample_rate = sampleRate_;
    av_channel_layout_default(&in_->ch_layout, channels_);
    in_->nb_samples = count;
    // Timestamps count sample frames: blocks of 1152 get 0, 1152, 2304.
    in_->pts = pts_;
    pts_ += count;
    av_frame_get_buffer(in_, 0);
    // The samples are interleaved, so data[0] holds both channels. After the copy the caller's
    // buffer is no longer needed.
    std::memcpy(in_->data[0], samples, static_cast<std::size_t>(count) * channels_ * 2);
    if (av_buffersrc_add_frame(source_, in_) < 0) {
        av_frame_unref(in_); // the filter refused it: the levelled song is shorter
    }
}

int LoudnessLeveller::Take(const std::int16_t** samples) {
    // Releases the samples of the previous call, whose pointer is invalid from here on. A return
    // of 0 covers both "needs more input" and "ended", so the caller must keep track of the end
    // itself.
    av_frame_unref(out_);
    if (av_buffersink_get_frame(sink_, out_) < 0) {
        return 0;
    }
    *samples = reinterpret_cast<const std::int16_t*>(out_->data[0]);
    return out_->nb_samples;
}
