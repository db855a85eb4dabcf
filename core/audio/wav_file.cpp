/*
 * Loads a WAV file into memory and serves single samples from it as signed 8-bit values.
 * ReadWavFile collects the bytes and hands them to ParseWav, which walks the chunks, checks the
 * format and copies whole sample frames into the caller's WavAudio. The checks made there are what
 * let WavSample8 index the data with nothing but a frame and channel test.
 */
#include "audio/wav_file.h"

#include <cstdio>
#include <cstring>

namespace {

// Joins the bytes lowest first, so neither the host's byte order nor the alignment of the pointer
// matters.
std::uint32_t U32At(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t U16At(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct FormatChunk {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

bool CheckFormat(const FormatChunk& format, std::string& error) {
    if (format.tag != kFormatPcm) {
        error = "unsupported WAV format: compressed or non-PCM samples (format tag " +
                std::to_string(format.tag) + "); only 8 or 16-bit PCM is read";
        return false;
    }
    if (format.bits != 8 && format.bits != 16) {
        error = "unsupported WAV format: " + std::to_string(format.bits) +
                "-bit samples; only 8 or 16-bit PCM is read";
        return false;
    }
    if (format.channels != 1 && format.channels != 2) {
        error = "unsupported WAV format: " + std::to_string(format.channels) +
                " channels; only mono or stereo is read";
        return false;
    }
    if (format.rate == 0 || format.rate > 1000000) {
        error = "unsupported WAV format: sample rate " + std::to_string(format.rate);
        return false;
    }
    // 16-bit stereo must give 2 x 2 = 4. Equality also rules out a zero block size, by which
    // ParseWav divides later.
    if (format.blockAlign != format.channels * (format.bits / 8)) {
        error = "bad WAV format: block size " + std::to_string(format.blockAlign) +
                " does not match the channels and sample size";
        return false;
    }
    return true;
}

} // namespace

bool ParseWav(const std::uint8_t* bytes, std::size_t length, WavAudio& audio, std::string& error) {
    // The length test comes first, so an empty or tiny input is refused before its bytes are
    // touched.
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "not a WAV file (no RIFF WAVE header)";
        return false;
    }
    // The RIFF size may be wrong (streamed files write 0 or ~0): the file length bounds it.
    std::size_t end = length;
    const std::uint32_t riffSize = U32At(bytes + 4);
    // The lower bound keeps end at 12 or more, where the chunk walk starts; the upper one keeps it
    // within the bytes given.
    if (riffSize >= 4 && riffSize <= length - 8) {
        end = 8 + static_cast<std::size_t>(riffSize);
    }

    bool haveFormat = false;
    FormatChunk format;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    // at never passes end, so this unsigned subtraction cannot wrap; fewer than 8 bytes left
    // cannot hold a chunk header.
    while (end - at >= 8) {
        const std::uint8_t* header = bytes + at;
        const std::size_t declared = U32At(header + 4);
        const std::size_t available = end - at - 8;
        // A chunk that claims more than remains is cut to what is there, so a truncated recording
        // still yields its samples.
        const std::size_t size = declared < available ? declared : available;
        const std::uint8_t* body = header + 8;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16) {
                error = "bad WAV file: format chunk of " + std::to_string(size) + " bytes";
                return false;
            }
            format.tag = U16At(body);
            format.channels = U16At(body + 2);
            format.rate = U32At(body + 4);
            format.blockAlign = U16At(body + 12);
            format.bits = U16At(body + 14);
            // The extensible layout names its real sample format in the sub-format's first word.
            if (format.tag == kFormatExtensible && size >= 26) {
                format.tag = U16At(body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && samples == nullptr) {
            samples = body;
            sampleBytes = size;
        }
        // Chunks are padded to an even length.
        const std::size_t step = 8 + size + (size & 1);
        // An odd last chunk may lack its pad byte: with 13 bytes left and a 5-byte body, step is
        // 14, and adding it would carry at past end.
        if (step > end - at) {
            break;
        }
        at += step;
    }
    // Judged only after the walk, so the data chunk may come before the format chunk.
    if (!haveFormat) {
        error = "bad WAV file: no format chunk";
        return false;
    }
    if (!CheckFormat(format, error)) {
        return false;
    }
    if (samples == nullptr) {
        error = "bad WAV file: no data chunk";
        return false;
    }
    // Nothing is written to audio until every check has passed, so a failed parse leaves it as it
    // was.
    audio.sampleRate = static_cast<std::int32_t>(format.rate);
    audio.channelCount = format.channels;
    audio.bitsPerSample = format.bits;
    // An incomplete last frame is dropped: 10 bytes of 4-byte frames give 2 frames and 8 bytes
    // kept.
    audio.frameCount = sampleBytes / format.blockAlign;
    audio.data.assign(samples, samples + audio.frameCount * format.blockAlign);
    return true;
}

bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open the WAV file " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "cannot read the WAV file " + path;
        return false;
    }
    if (!ParseWav(bytes.data(), bytes.size(), audio, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::int8_t WavSample8(const WavAudio& audio, std::size_t frame, int channel) {
    if (frame >= audio.frameCount || channel < 0 || channel >= audio.channelCount) {
        return 0;
    }
    const std::size_t bytesPerSample = static_cast<std::size_t>(audio.bitsPerSample / 8);
    // Frame 10, channel 1 of 16-bit stereo starts at byte (10 x 2 + 1) x 2 = 42.
    const std::size_t at = (frame * audio.channelCount + channel) * bytesPerSample;
    if (bytesPerSample == 1) {
        // Unsigned 0, 128 and 255 become -128, 0 and 127.
        return static_cast<std::int8_t>(audio.data[at] - 128);
    }
    const auto sample = static_cast<std::int16_t>(U16At(&audio.data[at]));
    // The shift rounds downwards: 255 becomes 0, but -1 stays -1.
    return static_cast<std::int8_t>(sample >> 8);
}

double WavSeconds(const WavAudio& audio) {
    // A default WavAudio has rate 0 and counts as zero seconds long.
    return audio.sampleRate > 0 ? static_cast<double>(audio.frameCount) / audio.sampleRate : 0.0;
}
