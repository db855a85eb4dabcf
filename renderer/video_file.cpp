/*
 * Encodes pictures and a song into one file, keeping the two in step. Open sets up the muxer, both
 * encoders and the resampler, then AddFrame is called once per picture and Finish once at the end.
 * Each AddFrame encodes its picture and then reads the song up to that picture's end; the sound
 * passes through the resampler into a FIFO, from which EncodeSound cuts blocks of the encoder's
 * size. Both encoders hand their packets to the muxer through WritePackets, sharing one packet.
 */
#include "renderer/video_file.h"

#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "renderer/ffmpeg_error.h"

namespace {

constexpr int kSoundBitRate = 128000;

} // namespace

// Takes the first carried rate that is not below the song's: 44100 stays 44100, 37800 becomes
// 44100, and 192000 passes the whole list and becomes 96000. The list must stay in rising order
// for this to hold.
int AacSoundRate(int songRate) {
    constexpr int kCarried[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                32000, 44100, 48000, 64000, 88200, 96000};
    for (const int rate : kCarried) {
        if (rate >= songRate) {
            return rate;
        }
    }
    return kCarried[std::size(kCarried) - 1];
}

// Only an exact match keeps its rate: 24000 stays, while 44100 and 22050 both become 48000.
int OpusSoundRate(int songRate) {
    for (const int rate : {8000, 12000, 16000, 24000, 48000}) {
        if (rate == songRate) {
            return rate;
        }
    }
    return 48000;
}

// Also runs after an Open that failed partway, so whatever was not made is still null here. The
// output is closed before the muxer that points to it is freed; after a successful Finish it is
// already closed and null.
VideoFile::~VideoFile() {
    if (converted_ != nullptr) {
        // The samples of all channels lie in one allocation that starts at the first pointer; the
        // array of pointers is a second one.
        av_freep(&converted_[0]);
        av_freep(&converted_);
    }
    av_audio_fifo_free(fifo_);
    swr_free(&resampler_);
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&soundFrame_);
    av_frame_free(&picture_);
    avcodec_free_context(&sound_);
    avcodec_free_context(&video_);
    if (muxer_ != nullptr) {
        avio_closep(&muxer_->pb);
        avformat_free_context(muxer_);
    }
}

int VideoFile::SoundRate() const {
    return sound_ != nullptr ? sound_->sample_rate : 0;
}

// Builds everything in the order the libraries need: encoders opened before their parameters are
// copied to the streams, both streams made before the header is written. On failure the object is
// only fit to be destroyed, which releases what was made.
bool VideoFile::Open(const std::string& path, const VideoSettings& settings,
                     const std::string& song, std::string& error) {
    settings_ = settings;
    const auto failed = [&error](const std::string& what, int status) {
        error = what + ": " + FfmpegError(status);
        return false;
    };
    if (!song_.Open(song, error)) {
        return false;
    }
    // The channel count shows with the first block.
    const std::int16_t* first = nullptr;
    // This block stays valid only until the next call to the decoder, so nothing may read the song
    // again before it is converted at the end of Open.
    const int firstCount = song_.Next(&first);
    // A song that gives no block still gets a sound stream, in mono.
    const int channels = firstCount > 0 ? song_.Channels() : 1;

    int status = avformat_alloc_output_context2(
        &muxer_, nullptr, settings.transparent ? "webm" : "mp4", path.c_str());
    if (status < 0) {
        return failed("cannot make the video " + path, status);
    }
    // Read before the encoders are opened, because they must be told then to put their headers in
    // the stream's parameters instead of in the packets.
    const bool globalHeader = (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // The picture.
    const AVCodec* videoCodec =
        avcodec_find_encoder_by_name(settings.transparent ? "libvpx-vp9" : "libx264");
    if (videoCodec == nullptr) {
        error = std::string("FFmpeg has no ") + (settings.transparent ? "libvpx-vp9" : "libx264") +
                " encoder";
        return false;
    }
    video_ = avcodec_alloc_context3(videoCodec);
    video_->width = settings.width;
    video_->height = settings.height;
    // One tick is one frame, so a picture's timestamp is simply its number.
    video_->time_base = AVRational{1, settings.framesPerSecond};
    video_->framerate = AVRational{settings.framesPerSecond, 1};
    video_->pix_fmt = settings.transparent ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    if (globalHeader) {
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* videoOptions = nullptr;
    if (settings.transparent) {
        // libvpx's "realtime" deadline at its quickest search, rows encoded in parallel on
        // every core and tiles across the picture: at 1920x1080 about 1.5 times the MP4's
        // time, where the "good" deadline took five. FFmpeg encodes the alpha plane as a
        // second VP9 picture with the same rate control, and at CRF 22 or above the realtime
        // search leaves an alpha of 1 in the picture's corners where the background must be
        // fully transparent; CRF 18 keeps them at 0 with room to spare, and the colour as
        // close to the drawn picture as CRF 24 with the "good" deadline did.
        const unsigned cores = std::thread::hardware_concurrency();
        // An unknown core count (0) gives 4 threads, 8 cores give 8, and 32 are held to 16.
        video_->thread_count = static_cast<int>(cores == 0 ? 4 : (cores > 16 ? 16 : cores));
        // With a bit rate of 0 libvpx lets the CRF alone set the quality, instead of treating it
        // as a limit under a target rate.
        video_->bit_rate = 0;
        av_dict_set(&videoOptions, "crf", "18", 0);
        av_dict_set(&videoOptions, "deadline", "realtime", 0);
        av_dict_set(&videoOptions, "cpu-used", "8", 0);
        av_dict_set(&videoOptions, "row-mt", "1", 0);
        av_dict_set(&videoOptions, "tile-columns", "2", 0);
        av_dict_set(&videoOptions, "frame-parallel", "0", 0);
    } else {
        av_dict_set(&videoOptions, "preset", "medium", 0);
        av_dict_set(&videoOptions, "crf", "18", 0);
    }
    status = avcodec_open2(video_, videoCodec, &videoOptions);
    // Opening the encoder leaves the options it did not use in the dictionary, so it is freed
    // whether or not opening worked.
    av_dict_free(&videoOptions);
    if (status < 0) {
        return failed("cannot start the video encoder", status);
    }
    videoStream_ = avformat_new_stream(muxer_, nullptr);
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;

    // The sound.
    const AVCodec* soundCodec =
        avcodec_find_encoder_by_name(settings.transparent ? "libopus" : "aac");
    if (soundCodec == nullptr) {
        error =
            std::string("FFmpeg has no ") + (settings.transparent ? "libopus" : "aac") + " encoder";
        return false;
    }
    sound_ = avcodec_alloc_context3(soundCodec);
    sound_->sample_rate =
        settings.transparent ? OpusSoundRate(song_.SampleRate()) : AacSoundRate(song_.SampleRate());
    // The formats the two encoders take: libopus interleaved floats, FFmpeg's AAC one plane of
    // floats per channel.
    sound_->sample_fmt = settings.transparent ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&sound_->ch_layout, channels);
    sound_->bit_rate = kSoundBitRate;
    sound_->time_base = AVRational{1, sound_->sample_rate};
    if (globalHeader) {
        sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    status = avcodec_open2(sound_, soundCodec, nullptr);
    if (status < 0) {
        return failed("cannot start the sound encoder", status);
    }
    soundStream_ = avformat_new_stream(muxer_, nullptr);
    avcodec_parameters_from_context(soundStream_->codecpar, sound_);
    soundStream_->time_base = sound_->time_base;

    AVChannelLayout songLayout{};
    av_channel_layout_default(&songLayout, channels);
    // Needed even when the rates agree, since the decoder gives 16-bit samples and the encoders
    // take floats.
    swr_alloc_set_opts2(&resampler_, &sound_->ch_layout, sound_->sample_fmt, sound_->sample_rate,
                        &songLayout, AV_SAMPLE_FMT_S16, song_.SampleRate(), 0, nullptr);
    av_channel_layout_uninit(&songLayout);
    if (resampler_ == nullptr || (status = swr_init(resampler_)) < 0) {
        return failed("cannot set up the sound's resampling", status);
    }
    // The starting size only; the FIFO grows when more is written.
    fifo_ = av_audio_fifo_alloc(sound_->sample_fmt, channels, 1 << 16);

    status = avio_open(&muxer_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        return failed("cannot write " + path, status);
    }
    AVDictionary* muxerOptions = nullptr;
    if (!settings.transparent) {
        // Makes the trailer step move the index to the front of the file, so that work falls in
        // Finish.
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    status = avformat_write_header(muxer_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0) {
        return failed("cannot write " + path, status);
    }
    headerWritten_ = true;

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = settings.width;
    picture_->height = settings.height;
    av_frame_get_buffer(picture_, 0);
    // The size stays the same; only the pixel format changes, from RGB or RGBA to the encoder's
    // planar YUV.
    scaler_ = sws_getContext(
        settings.width, settings.height, settings.transparent ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
        settings.width, settings.height, video_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    soundFrame_ = av_frame_alloc();
    packet_ = av_packet_alloc();

    // The first block, read to learn the channel count, is the sound's beginning.
    if (firstCount > 0) {
        songSamples_ = firstCount;
        const int wanted = swr_get_out_samples(resampler_, firstCount);
        convertedCapacity_ = wanted > 1 << 16 ? wanted : 1 << 16;
        av_samples_alloc_array_and_samples(&converted_, nullptr, channels, convertedCapacity_,
                                           sound_->sample_fmt, 0);
        const int got = swr_convert(resampler_, converted_, convertedCapacity_,
                                    reinterpret_cast<const std::uint8_t**>(&first), firstCount);
        if (got > 0) {
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), got);
        }
    } else {
        songEnded_ = true;
        // The buffer is needed without any song too: AddSoundUpTo passes it to the resampler once
        // the song has ended.
        convertedCapacity_ = 1 << 16;
        av_samples_alloc_array_and_samples(&converted_, nullptr, channels, convertedCapacity_,
                                           sound_->sample_fmt, 0);
    }
    return true;
}

// Moves every packet the encoder has ready into the muxer. EAGAIN (it wants more input) and EOF
// (it is drained) both count as success, so the same loop serves ordinary frames and the flush in
// Finish.
bool VideoFile::WritePackets(AVCodecContext* codec, AVStream* stream, std::string& error) {
    for (;;) {
        const int status = avcodec_receive_packet(codec, packet_);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            error = "encoding failed: " + FfmpegError(status);
            return false;
        }
        // The muxer may change a stream's time base when the header is written, so the encoder's
        // ticks are converted. At 30 fps with a stream base of 1/15360, frame 2 becomes 1024.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves packet_ blank for the next turn.
        if (const int wrote = av_interleaved_write_frame(muxer_, packet_); wrote < 0) {
            error = "writing the video failed: " + FfmpegError(wrote);
            return false;
        }
    }
}

// Without flush only whole blocks leave the FIFO: with 2500 samples and a block of 1024, two
// blocks go and 452 wait for more sound. With flush the 452 go as well.
bool VideoFile::EncodeSound(bool flush, std::string& error) {
    const int frameSize = sound_->frame_size > 0 ? sound_->frame_size : 1024;
    while (av_audio_fifo_size(fifo_) >= frameSize || (flush && av_audio_fifo_size(fifo_) > 0)) {
        const int available = av_audio_fifo_size(fifo_);
        const int count = available < frameSize ? available : frameSize;
        // The encoder may still hold the last block's data, so each block gets a fresh buffer.
        av_frame_unref(soundFrame_);
        soundFrame_->format = sound_->sample_fmt;
        soundFrame_->sample_rate = sound_->sample_rate;
        av_channel_layout_copy(&soundFrame_->ch_layout, &sound_->ch_layout);
        // A short last block is padded with silence where the encoder needs whole ones.
        const bool small = (sound_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        soundFrame_->nb_samples = small ? count : frameSize;
        av_frame_get_buffer(soundFrame_, 0);
        av_samples_set_silence(soundFrame_->data, 0, soundFrame_->nb_samples,
                               sound_->ch_layout.nb_channels, sound_->sample_fmt);
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(soundFrame_->data), count);
        soundFrame_->pts = soundPts_;
        // Padding counts as sound, so the timestamps match what was sent.
        soundPts_ += soundFrame_->nb_samples;
        if (const int status = avcodec_send_frame(sound_, soundFrame_); status < 0) {
            error = "encoding the sound failed: " + FfmpegError(status);
            return false;
        }
        if (!WritePackets(sound_, soundStream_, error)) {
            return false;
        }
    }
    return true;
}

// Reads whole blocks of the song until songSamples is reached, so it can run past it by part of a
// block; the next call then reads less or nothing. The count is in samples at the song's rate, not
// the encoder's.
bool VideoFile::AddSoundUpTo(long long songSamples, std::string& error) {
    while (!songEnded_ && songSamples_ < songSamples) {
        const std::int16_t* samples = nullptr;
        const int count = song_.Next(&samples);
        if (count == 0) {
            songEnded_ = true;
            break;
        }
        songSamples_ += count;
        const int wanted = swr_get_out_samples(resampler_, count);
        if (wanted > convertedCapacity_) {
            av_freep(&converted_[0]);
            av_freep(&converted_);
            convertedCapacity_ = wanted;
            av_samples_alloc_array_and_samples(&converted_, nullptr, sound_->ch_layout.nb_channels,
                                               convertedCapacity_, sound_->sample_fmt, 0);
        }
        const int got = swr_convert(resampler_, converted_, convertedCapacity_,
                                    reinterpret_cast<const std::uint8_t**>(&samples), count);
        if (got > 0) {
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), got);
        }
    }
    if (songEnded_) {
        // What the resampler still holds.
        const int got = swr_convert(resampler_, converted_, convertedCapacity_, nullptr, 0);
        if (got > 0) {
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), got);
        }
    }
    return EncodeSound(false, error);
}

bool VideoFile::AddFrame(const FrameView& frame, std::string& error) {
    const std::uint8_t* rows[1] = {frame.top};
    const int strides[1] = {static_cast<int>(frame.stride)};
    // The encoder may keep a reference to the previous picture; this gives picture_ its own copy
    // before it is drawn over.
    av_frame_make_writable(picture_);
    sws_scale(scaler_, rows, strides, 0, settings_.height, picture_->data, picture_->linesize);
    picture_->pts = frames_++;
    if (const int status = avcodec_send_frame(video_, picture_); status < 0) {
        error = "encoding the picture failed: " + FfmpegError(status);
        return false;
    }
    if (!WritePackets(video_, videoStream_, error)) {
        return false;
    }
    // frames_ already counts this picture, so this is its end: at 44100 Hz and 30 fps the first
    // picture asks for 1470 samples. Multiplying before dividing keeps the rounding from adding
    // up.
    const long long songEnd = frames_ * song_.SampleRate() / settings_.framesPerSecond;
    return AddSoundUpTo(songEnd, error);
}

bool VideoFile::Finish(std::string& error) {
    // A bound beyond any song's length, so the rest of the song is read before the flush sends the
    // last short block.
    if (!AddSoundUpTo(1LL << 62, error) || !EncodeSound(true, error)) {
        return false;
    }
    // A null frame ends an encoder's input; the packets it held back come out in the WritePackets
    // call that follows. Both encoders must be drained before the trailer.
    avcodec_send_frame(sound_, nullptr);
    if (!WritePackets(sound_, soundStream_, error)) {
        return false;
    }
    avcodec_send_frame(video_, nullptr);
    if (!WritePackets(video_, videoStream_, error)) {
        return false;
    }
    if (const int status = av_write_trailer(muxer_); status < 0) {
        error = "finishing the video failed: " + FfmpegError(status);
        return false;
    }
    // Closing writes out what is still buffered, so a full disk can show only here. The pointer
    // becomes null, which keeps the destructor from closing it again.
    if (const int status = avio_closep(&muxer_->pb); status < 0) {
        error = "finishing the video failed: " + FfmpegError(status);
        return false;
    }
    return true;
}
