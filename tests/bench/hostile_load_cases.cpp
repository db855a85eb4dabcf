// Benchmarks of start-up on crafted archives of about 1 MiB whose records share bytes so as to
// cost far more than their size (shared streams, sub-models sharing a command stream, body
// parts sharing a sub-model, a sequence of 2^24 frames whose channels share one stream, many
// textures over one pixel block), each beside start-up on a plain archive of the same size:
// the stress model followed by unread bytes. Each round opens the archive, loads the
// character as start-up does (read, check, upload), releases it and closes the archive.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "archive/pak_archive.h"
#include "model/model_check.h"
#include "model/model_loading.h"
#include "tests/bench/stress_model.h"
#include "tests/support/hostile_models.h"
#include "tests/support/test_archive.h"

namespace {

using hostile::Bytes;

constexpr const char* kMain = "models/scientist.mdl";
constexpr std::int32_t kArchiveBytes = 1 << 20;
// The member's share of the archive: all but the header and one directory entry.
constexpr std::int32_t kMemberBytes = kArchiveBytes - 12 - 64;

// How many records of `size` bytes, added to what `write` gives for one, fill the member.
std::int32_t Filling(const std::function<Bytes(std::int32_t)>& write, std::int32_t size) {
    return 1 + (kMemberBytes - std::int32_t(write(1).size())) / size;
}

struct Kind {
    const char* name;
    std::function<Bytes()> write;
};

const Kind kKinds[] = {
    {"streams",
     [] {
         const auto write = [](std::int32_t n) { return hostile::SharedStreams(300, n); };
         return write(Filling(write, 176));
     }},
    {"commands",
     [] {
         const auto write = [](std::int32_t n) { return hostile::SharedSubModels(8000, n); };
         return write(Filling(write, 112));
     }},
    {"parts",
     [] {
         const auto write = [](std::int32_t n) { return hostile::SharedBodyParts(40000, n); };
         return write(Filling(write, 76));
     }},
    {"frames",
     [] {
         Bytes main = hostile::LongSequence(kMaxFrameCount, (kMaxFrameCount + 254) / 255, 768);
         hostile::PadTo(main, kMemberBytes);
         return main;
     }},
    {"textures",
     [] {
         const auto write = [](std::int32_t n) { return hostile::ManyTextures(n); };
         return write(Filling(write, 80));
     }},
};

// An archive holding one main file, in a temporary file removed when the case ends.
class ArchiveFile {
public:
    explicit ArchiveFile(const Bytes& main) {
        static int counter = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("tobble_bench_hostile_" + std::to_string(getpid()) + "_" +
                  std::to_string(counter++) + ".pak"))
                    .string();
        const Bytes pak = modelwriter::WritePak({{kMain, main}});
        bytes_ = std::int64_t(pak.size());
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(pak.data()), std::streamsize(pak.size()));
    }
    ~ArchiveFile() { std::remove(path_.c_str()); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    const std::string& Path() const { return path_; }
    std::int64_t Size() const { return bytes_; }

private:
    std::string path_;
    std::int64_t bytes_ = 0;
};

ModelInstance character{};

// One start-up's loading of the archive's character; whether it came out usable, and what
// the check reported.
bool StartUp(const ArchiveFile& archive, CheckReport* report) {
    const bool opened = OpenTestArchive(archive.Path()).empty();
    LoadCharacter(character, kMain);
    const bool usable = opened && character.usable;
    if (report != nullptr && character.header) {
        *report = InspectCharacter(character);
    }
    P_ClosePak();
    ReleaseCharacter(character);
    P_ReleaseDirectory();
    return usable;
}

void Run(benchmark::State& state, const ArchiveFile& archive, bool expectUsable) {
    CheckReport report{};
    if (StartUp(archive, &report) != expectUsable) {
        state.SkipWithError(expectUsable ? "the plain character was refused"
                                         : "the crafted character was accepted");
        return;
    }
    for (auto _ : state) {
        StartUp(archive, nullptr);
    }
    state.counters["archive_bytes"] = double(archive.Size());
    state.counters["check_steps"] = double(report.workSteps);
    state.counters["frame_steps"] = double(report.frameSteps);
}

void Crafted(benchmark::State& state, const Kind* kind) {
    const ArchiveFile archive(kind->write());
    Run(state, archive, false);
}

// The stress model padded with unread bytes to the crafted archive's size.
void Plain(benchmark::State& state, const Kind* kind) {
    Bytes main = modelwriter::WriteModel(StressModel()).main;
    hostile::PadTo(main, kind->write().size());
    const ArchiveFile archive(main);
    Run(state, archive, true);
}

[[maybe_unused]] const bool registered = [] {
    for (const Kind& kind : kKinds) {
        benchmark::RegisterBenchmark((std::string("Startup/") + kind.name).c_str(), Crafted, &kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("StartupFloor/") + kind.name).c_str(), Plain,
                                     &kind)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
