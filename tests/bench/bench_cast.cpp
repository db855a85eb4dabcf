/*
 * Prepares the benchmark characters: it writes one archive holding the demo members and two
 * made-up models, then loads a chosen subject from it into a character instance. BenchArchivePath
 * creates the file on first use, OpenBenchArchive and CloseBenchArchive bracket the reading, and
 * ShowSubject runs that whole path and then points the plugin settings at the loaded instance. The
 * instances and settings are process-wide, so the subject shown last is the one a frame draws.
 */
#include "tests/bench/bench_cast.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/pak_archive.h"
#include "model/model_loading.h"
#include "plugin/plugin_settings.h"
#include "scene/scene_frame.h"
#include "tests/bench/stress_model.h"
#include "tests/support/hostile_models.h"
#include "tests/support/test_archive.h"
#include "tools/demo/demo_content.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

struct SubjectInfo {
    const char* name;
    const char* path;
    int sequence;
    int model; // the settings' model value whose instance shows the subject
};

// The stress model and the dearest character take the scientist's place on screen.
constexpr SubjectInfo kSubjects[] = {
    {"scientist", "models/scientist.mdl", 13, 0},
    {"guard", "models/barney.mdl", 0, 1},
    {"gman", "models/gman.mdl", 5, 2},
    {"stress", kStressModelPath, 0, 0},
    {"dearest", "models/dearest.mdl", 0, 0},
};

const SubjectInfo& Info(Subject subject) {
    // The enum value is the index, so kSubjects must keep the order of Subject.
    return kSubjects[int(subject)];
}

// Removes the temporary archive when the program ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
};

// The path stays empty until the file is fully written, which tells BenchArchivePath whether to
// write and the destructor whether to remove.
TemporaryFile archiveFile;

} // namespace

const char* SubjectName(Subject subject) {
    return Info(subject).name;
}

const char* SubjectPath(Subject subject) {
    return Info(subject).path;
}

int SubjectSequence(Subject subject) {
    return Info(subject).sequence;
}

const std::string& BenchArchivePath() {
    if (archiveFile.path.empty()) {
        std::vector<modelwriter::PakMember> members = demo::DemoPakMembers();
        members.push_back({kStressModelPath, modelwriter::WriteModel(StressModel()).main});
        members.push_back({SubjectPath(Subject::Dearest), hostile::DearestAcceptedModel()});
        const std::vector<std::uint8_t> pak = modelwriter::WritePak(members);
        // The process number in the name keeps two benchmark runs at the same time from writing
        // one file.
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("tobble_bench_" + std::to_string(getpid()) + ".pak");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pak.data()), std::streamsize(pak.size()));
        // Closing flushes the last buffered bytes, so the test below also catches a write that
        // fails only then, such as on a full disk.
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write the benchmark archive %s\n", path.c_str());
            std::exit(1);
        }
        archiveFile.path = path.string();
    }
    return archiveFile.path;
}

bool OpenBenchArchive() {
    // OpenTestArchive returns a text, and an empty one stands for success.
    return OpenTestArchive(BenchArchivePath()).empty();
}

void CloseBenchArchive() {
    P_ClosePak();
    P_ReleaseDirectory();
}

ModelInstance* ShowSubject(Subject subject) {
    const SubjectInfo& info = Info(subject);
    // Scientist, stress and dearest share instance 0, so a pointer from an earlier call may refer
    // to the newer subject.
    ModelInstance& instance = characterInstances[info.model];
    if (!OpenBenchArchive()) {
        CloseBenchArchive();
        return nullptr;
    }
    LoadCharacter(instance, info.path);
    for (std::int32_t slot = 0; slot < 4; ++slot) {
        PutController(instance, slot, 0.0f);
    }
    ChooseSequence(instance, info.sequence);
    // The archive is closed before the result is judged, so a failed load leaves nothing open
    // either.
    CloseBenchArchive();
    if (!instance.usable) {
        return nullptr;
    }

    pluginSettings.red = 0;
    pluginSettings.green = 128;
    pluginSettings.blue = 128;
    pluginSettings.model = info.model;
    pluginSettings.head = 0;
    FillCharacterPlacement();
    PutMouth(instance, 0.0f);
    return &instance;
}

float MouthAt(long i) {
    // Up to 24, the loudest the mouth gets, rising and falling over a bar of 16 frames.
    static constexpr float kLevels[16] = {0, 3, 7, 12, 18, 24, 20, 15, 9, 4, 1, 0, 6, 14, 22, 11};
    // The pattern repeats after 16 frames, so frame 20 reads entry 4 and gives 18. i must not be
    // negative, since the remainder would then index before the table.
    return kLevels[i % 16];
}
