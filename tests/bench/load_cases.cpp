// Benchmarks of loading, each beside its floor: the three demo characters as start-up loads
// them (archive opened, directory read, files read, checked and their skins resampled and
// handed to GL, archive closed), and the stress model alone. Each round also frees what it
// loaded, as the floor does. The cast case reports the heap held at the peak of one start-up.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "archive/pak_archive.h"
#include "model/model_loading.h"
#include "tests/bench/allocation_counter.h"
#include "tests/bench/bench_cast.h"
#include "tests/bench/load_floor.h"
#include "tests/bench/quiet_seams.h"

namespace {

const std::vector<Subject> kCast = {Subject::Scientist, Subject::Guard, Subject::Gman};
const std::vector<Subject> kStressOnly = {Subject::Stress};

ModelInstance loaded[3]; // apart from the instances the frame cases show

// One start-up's loading; false when a character did not come out usable.
bool LoadAll(const std::vector<Subject>& subjects) {
    bool complete = OpenBenchArchive();
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        ModelInstance& instance = loaded[i];
        LoadCharacter(instance, SubjectPath(subjects[i]));
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            PutController(instance, slot, 0.0f);
        }
        ChooseSequence(instance, SubjectSequence(subjects[i]));
        complete = complete && instance.usable;
    }
    P_ClosePak();
    return complete;
}

void ReleaseAll(const std::vector<Subject>& subjects) {
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        ReleaseCharacter(loaded[i]);
    }
    P_ReleaseDirectory();
}

void Load(benchmark::State& state, const std::vector<Subject>* subjects) {
    // One untimed round first: it must succeed, and it gives the heap that start-up needs.
    const int boxes = MessageBoxesShown();
    const std::int64_t base = LiveHeapBytes();
    ResetHeapPeak();
    const bool complete = LoadAll(*subjects);
    state.counters["peak_heap_bytes"] = double(PeakHeapBytes() - base);
    state.counters["kept_heap_bytes"] = double(LiveHeapBytes() - base);
    ReleaseAll(*subjects);
    if (!complete || MessageBoxesShown() != boxes) {
        state.SkipWithError("loading failed");
        return;
    }
    for (auto _ : state) {
        LoadAll(*subjects);
        ReleaseAll(*subjects);
    }
}

void LoadFloorCase(benchmark::State& state, const std::vector<Subject>* subjects) {
    std::vector<std::string> paths;
    for (const Subject subject : *subjects) {
        paths.push_back(SubjectPath(subject));
    }
    LoadFloor floor;
    if (!BuildLoadFloor(BenchArchivePath(), paths, floor)) {
        state.SkipWithError("the archive does not hold the characters");
        return;
    }
    for (auto _ : state) {
        RunLoadFloor(floor);
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Load/cast", Load, &kCast)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadFloor/cast", LoadFloorCase, &kCast)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/stress", Load, &kStressOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadFloor/stress", LoadFloorCase, &kStressOnly)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
