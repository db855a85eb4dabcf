/*
 * Opens a song's best audio stream through FFmpeg and hands its sound out block by block. Open has
 * to succeed before the decoding calls. Next and NextCount both take frames from Decode, which
 * feeds packets to the decoder until a frame comes out, so a call to either uses up a block of the
 * same song. The resampler is made from the first block Next sees, and only then does Channels
 * give 1 or 2 instead of 0. CountSongSamples runs a decoder of its own.
 */
#include "renderer/song_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "renderer/ffmpeg_error.h"

// These calls accept a pointer that is still null, so a decoder whose Open stopped halfway, or
// that never resampled, is released the same way.
SongDecoder::~SongDecoder() {
    av_freep(&converted_);
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

bool SongDecoder::Open(const std::string& path, std::string& error) {
    if (const int status = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
        status < 0) {
        error = FfmpegError(status);
        return false;
    }
    if (const int status = avformat_find_stream_info(format_, nullptr); status < 0) {
        error = FfmpegError(status);
        return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) {
        error = std::string("FFmpeg finds no audio stream in it (it reads it as ") +
                format_->iformat->name + ")";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (const int status = avcodec_open2(codec_, decoder, nullptr); status < 0) {
        error = "FFmpeg cannot decode it: " + FfmpegError(status);
        return false;
    }
    sampleRate_ = codec_->sample_rate;
    // Callers divide by the rate, so a stream without one is refused here.
    if (sampleRate_ <= 0) {
        error = "FFmpeg finds no sample rate in it";
        return false;
    }
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return true;
}

bool SongDecoder::Decode() {
    while (!ended_) {
        // Asked before reading more: one packet can give several frames, and they are taken before
        // the next packet goes in.
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            continue; // a block it could not decode
        }
        // With no packets left to give, a decoder that still asks for one has nothing more to
        // deliver.
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            draining_ = true;
            // The null packet makes the decoder give up the frames it holds back, so the last ones
            // are not lost. A read error takes this path as well as the end of the file.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            avcodec_send_packet(codec_, packet_); // a damaged packet is passed over
        }
        av_packet_unref(packet_);
    }
    return false;
}

int SongDecoder::NextCount() {
    if (!Decode()) {
        return 0;
    }
    const int count = frame_->nb_samples;
    av_frame_unref(frame_);
    return count;
}

int SongDecoder::Next(const std::int16_t** samples) {
    for (;;) {
        if (!Decode()) {
            return 0;
        }
        if (resampler_ == nullptr) {
            // The block's own layout decides: a stream may name none.
            AVChannelLayout in{};
            if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
                frame_->ch_layout.nb_channels == 0) {
                av_channel_layout_default(&in, frame_->ch_layout.nb_channels > 0
                                                   ? frame_->ch_layout.nb_channels
                                                   : codec_->ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&in, &frame_->ch_layout);
            }
            // A 5.1 song has 6 channels and gives 2; a mono one gives 1.
            channels_ = in.nb_channels >= 2 ? 2 : 1;
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels_);
            if (in.nb_channels == channels_) {
                av_channel_layout_copy(&out, &in);
            }
            swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, sampleRate_, &in,
                                static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (resampler_ == nullptr || swr_init(resampler_) < 0) {
                av_frame_unref(frame_);
                return 0;
            }
        }
        const int wanted = swr_get_out_samples(resampler_, frame_->nb_samples);
        // A block needing 1152 sample frames gets room for 2304, sized for two channels even when
        // the song is mono: 2304 * 2 * 2 = 9216 bytes.
        if (wanted > convertedCapacity_) {
            av_freep(&converted_);
            convertedCapacity_ = wanted * 2;
            converted_ = static_cast<std::int16_t*>(
                av_malloc(static_cast<std::size_t>(convertedCapacity_) * 2 * sizeof(std::int16_t)));
        }
        auto* out = reinterpret_cast<std::uint8_t*>(converted_);
        const int got = swr_convert(resampler_, &out, convertedCapacity_,
                                    const_cast<const std::uint8_t**>(frame_->extended_data),
                                    frame_->nb_samples);
        av_frame_unref(frame_);
        // The resampler may keep a short block to itself. Returning 0 then would read as the end
        // of the song, so the loop takes another block.
        if (got > 0) {
            *samples = converted_;
            return got;
        }
    }
}

long long CountSongSamples(const std::string& path, std::string& error) {
    SongDecoder decoder;
    if (!decoder.Open(path, error)) {
        return -1;
    }
    long long samples = 0;
    while (const int count = decoder.NextCount()) {
        samples += count;
    }
    return samples;
}
