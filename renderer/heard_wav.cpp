/*
 * Decodes a whole song, levels it if asked, and stores it as a 16-bit PCM WAV file. The sizes are
 * known only at the end, so an empty header goes first, the samples follow, and the finished
 * header is then written over the empty one. All of it happens in a temporary file, which takes
 * the final name as the last step.
 */
#include "renderer/heard_wav.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "renderer/loudness_leveller.h"
#include "renderer/song_decoder.h"

namespace {

// Stores the lowest byte first: 176400 in 4 bytes becomes 10 B1 02 00 in hexadecimal.
void PutLittle(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

bool WriteHeardWav(const std::string& song, bool level, const std::string& path,
                   std::string& error) {
    SongDecoder decoder;
    if (!decoder.Open(song, error)) {
        return false;
    }
    std::string temporary = path + ".partial-XXXXXX";
    // Writes the chosen name back into temporary, which the later unlink and rename rely on.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path;
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    std::uint8_t header[44] = {};
    std::fwrite(header, 1, sizeof header, file);
    std::unique_ptr<LoudnessLeveller> leveller;
    std::uint64_t bytes = 0;
    int channels = 0;
    // Takes channels by reference, so the loop must set it before the first call. Whole sample
    // frames are the unit, and bytes grows by what fwrite accepted.
    const auto write = [&](const std::int16_t* samples, int count) {
        // Little-endian, as the machines this runs on are.
        bytes += std::fwrite(samples, 2 * static_cast<std::size_t>(channels), count, file) * 2 *
                 static_cast<std::size_t>(channels);
    };
    const std::int16_t* samples = nullptr;
    // The pass with count 0 still runs the body: it sets channels to 1 for a song without samples
    // and tells the leveller to give out its rest before the loop ends.
    for (int count = decoder.Next(&samples);; count = decoder.Next(&samples)) {
        if (channels == 0) {
            channels = count > 0 ? decoder.Channels() : 1;
            if (level) {
                leveller = std::make_unique<LoudnessLeveller>();
                if (!leveller->Open(decoder.SampleRate(), channels, error)) {
                    std::fclose(file);
                    unlink(temporary.c_str());
                    return false;
                }
            }
        }
        if (leveller) {
            leveller->Put(count > 0 ? samples : nullptr, count);
            const std::int16_t* levelled = nullptr;
            while (const int got = leveller->Take(&levelled)) {
                write(levelled, got);
            }
        } else if (count > 0) {
            write(samples, count);
        }
        if (count == 0) {
            break;
        }
    }
    const std::uint32_t rate = static_cast<std::uint32_t>(decoder.SampleRate());
    std::uint8_t* h = header;
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 is added to the samples.
    PutLittle(h + 4, static_cast<std::uint32_t>(36 + bytes), 4);
    std::copy_n("WAVEfmt ", 8, h + 8);
    PutLittle(h + 16, 16, 4);
    PutLittle(h + 20, 1, 2);
    PutLittle(h + 22, static_cast<std::uint32_t>(channels), 2);
    PutLittle(h + 24, rate, 4);
    // Bytes a second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400, with 4 bytes a sample frame
    // below.
    PutLittle(h + 28, rate * 2 * static_cast<std::uint32_t>(channels), 4);
    PutLittle(h + 32, 2 * static_cast<std::uint32_t>(channels), 2);
    PutLittle(h + 34, 16, 2);
    std::copy_n("data", 4, h + 36);
    PutLittle(h + 40, static_cast<std::uint32_t>(bytes), 4);
    const bool written = std::fseek(file, 0, SEEK_SET) == 0 &&
                         std::fwrite(header, 1, sizeof header, file) == sizeof header;
    // fclose comes first so that the file is closed in every case and a failed last flush counts
    // as an error before the rename.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
