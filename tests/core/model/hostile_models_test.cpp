// Characters that abuse what the format allows (many records sharing the same bytes, frame
// counts near the float's exact range, many textures over one pixel block): each is refused
// by the budget it abuses, or passes within all of them, as the check's counters show.
#include "tests/support/hostile_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <unistd.h>

#include "archive/pak_archive.h"
#include "model/model_check.h"
#include "model/model_loading.h"
#include "model/skeleton.h"
#include "tests/bench/stress_model.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/test_archive.h"
#include "tools/demo/demo_content.h"

namespace {

using hostile::Bytes;

constexpr const char* kMain = "models/scientist.mdl";

// Runs of 255 frames that cover exactly kMaxFrameCount frames and no more than one run beyond.
constexpr std::int32_t kRunsOfTheLongestSequence = (kMaxFrameCount + 254) / 255;

std::int64_t WorkLimitFor(std::int64_t bytes) {
    return kCheckStepsPerByte * bytes + kCheckBaseSteps;
}

CheckReport InspectMain(const Bytes& main) {
    ModelInstance instance{};
    instance.header = HeapImage(main);
    instance.textureFile = instance.header;
    const CheckReport report = InspectCharacter(instance);
    std::free(instance.header.bytes);
    return report;
}

std::int64_t ImageBytes(const ModelInstance& instance) {
    std::int64_t bytes = instance.header.length;
    if (instance.textureFile.bytes != instance.header.bytes) {
        bytes += instance.textureFile.length;
    }
    for (const ModelFile& group : instance.groupFiles) {
        bytes += group.length;
    }
    return bytes;
}

// An archive in a temporary file, opened as start-up opens it. The name carries the process
// id: test processes run side by side and must not write over each other's archives.
class TemporaryArchive {
public:
    explicit TemporaryArchive(const Bytes& pak) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("tobble_hostile_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) +
                  ".pak"))
                    .string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(pak.data()), std::streamsize(pak.size()));
        opened_ = OpenTestArchive(path_);
    }
    ~TemporaryArchive() {
        P_ClosePak();
        P_ReleaseDirectory();
        std::remove(path_.c_str());
    }
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;
    const std::string& Failure() const { return opened_; }

private:
    static inline int counter_ = 0;
    std::string path_;
    std::string opened_;
};

struct Abuse {
    const char* label;
    std::function<Bytes()> write;
    CheckResult expected;
};

TEST(HostileModels, EachAbuseIsRefusedByItsBudgetAndTheCheckStaysWithinItsOwn) {
    const Abuse abuses[] = {
        {"sequences sharing one animation block", [] { return hostile::SharedStreams(300, 8); },
         CheckResult::WorkBudgetExceeded},
        {"two sequences sharing one short stream", [] { return hostile::SharedStreams(2, 2); },
         CheckResult::Passed},
        {"sub-models sharing one command stream",
         [] { return hostile::SharedSubModels(1000, 1000); }, CheckResult::WorkBudgetExceeded},
        {"two sub-models sharing one command stream",
         [] { return hostile::SharedSubModels(1000, 2); }, CheckResult::Passed},
        {"body parts sharing one long sub-model",
         [] { return hostile::SharedBodyParts(40000, 30); }, CheckResult::FrameBudgetExceeded},
        {"three body parts sharing one sub-model", [] { return hostile::SharedBodyParts(1000, 3); },
         CheckResult::Passed},
        {"channels sharing a stream of the longest sequence",
         [] { return hostile::LongSequence(kMaxFrameCount, kRunsOfTheLongestSequence, 768); },
         CheckResult::FrameBudgetExceeded},
        {"the longest sequence",
         [] { return hostile::LongSequence(kMaxFrameCount, kRunsOfTheLongestSequence, 1); },
         CheckResult::Passed},
        {"one frame more than the longest sequence",
         [] { return hostile::LongSequence(kMaxFrameCount + 1, kRunsOfTheLongestSequence + 1, 1); },
         CheckResult::Damaged},
        {"a frame count of 2^31 - 1",
         [] { return hostile::LongSequence(std::numeric_limits<std::int32_t>::max(), 1, 1); },
         CheckResult::Damaged},
    };
    for (const Abuse& abuse : abuses) {
        const Bytes main = abuse.write();
        const CheckReport report = InspectMain(main);
        EXPECT_EQ(report.result, abuse.expected) << abuse.label;
        EXPECT_LE(report.workSteps, WorkLimitFor(std::int64_t(main.size()))) << abuse.label;
        if (report.result == CheckResult::FrameBudgetExceeded) {
            EXPECT_GT(report.frameSteps, kMaxFrameSteps) << abuse.label;
        } else {
            EXPECT_LE(report.frameSteps, kMaxFrameSteps) << abuse.label;
        }

        // Through start-up's own loading: a refused character is not usable.
        TemporaryArchive archive(modelwriter::WritePak({{kMain, main}}));
        ASSERT_EQ(archive.Failure(), "");
        ModelInstance instance{};
        LoadCharacter(instance, kMain);
        EXPECT_EQ(instance.usable, abuse.expected == CheckResult::Passed) << abuse.label;
        ReleaseCharacter(instance);
    }
}

TEST(HostileModels, TexturesSharingOnePixelBlockAreBoundedInTexels) {
    constexpr std::int32_t kLargestSkins = std::int32_t(kMaxUploadedTexels / (256 * 256));
    for (const std::int32_t textures : {kLargestSkins, kLargestSkins + 1, 10000}) {
        const Bytes main = hostile::ManyTextures(textures);
        ModelFile image = HeapImage(main);
        const CheckReport report = InspectTextureImage(image);
        std::free(image.bytes);
        const bool fits = textures <= kLargestSkins;
        EXPECT_EQ(report.result, fits ? CheckResult::Passed : CheckResult::TexelBudgetExceeded)
            << textures;
        EXPECT_LE(report.texels, kMaxUploadedTexels + 256 * 256) << textures;

        // Refused before any skin is resampled or handed to GL.
        TemporaryArchive archive(modelwriter::WritePak({{kMain, main}}));
        ASSERT_EQ(archive.Failure(), "");
        ResetGl();
        ModelInstance instance{};
        LoadCharacter(instance, kMain);
        EXPECT_EQ(instance.usable, fits) << textures;
        EXPECT_EQ(GlCallsNamed("gluBuild2DMipmaps").size(), fits ? std::size_t(textures) : 0u)
            << textures;
        ReleaseCharacter(instance);
        ResetGl();
    }
}

TEST(HostileModels, TheLongestSequenceIsPosedNoFurtherThanItsLastFrame) {
    TemporaryArchive archive(modelwriter::WritePak(
        {{kMain, hostile::LongSequence(kMaxFrameCount, kRunsOfTheLongestSequence, 1)}}));
    ASSERT_EQ(archive.Failure(), "");
    ModelInstance instance{};
    LoadCharacter(instance, kMain);
    ASSERT_TRUE(instance.usable);

    // The root's X position plays the stream: run i (frames 255 i .. 255 i + 254) holds i mod
    // 1000, scale 1, default 0.
    const float lastFrame = float(kMaxFrameCount - 1);
    const float lastValue = float(((kMaxFrameCount - 1) / 255) % 1000);
    const struct {
        float frame;
        float rootX;
    } cases[] = {
        {0.0f, 0.0f},
        {255.0f * 7 + 3, 7.0f},
        {lastFrame, lastValue},
        // Set from outside the clock: each is brought into the sequence before it is read.
        {lastFrame + 2.0f, lastValue},
        {1.0e30f, lastValue},
        {std::numeric_limits<float>::infinity(), lastValue},
        {-5.0f, 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        instance.frame = c.frame;
        PoseSkeleton(instance);
        EXPECT_EQ(boneTransforms[0].m[0][3], c.rootX) << c.frame;
    }
    ReleaseCharacter(instance);
}

TEST(HostileModels, TheDearestAcceptedCharacterFillsTheFrameBudget) {
    const CheckReport dearest = InspectMain(hostile::DearestAcceptedModel());
    EXPECT_EQ(dearest.result, CheckResult::Passed);
    // Within one body part's drawing of the budget.
    EXPECT_LE(dearest.frameSteps, kMaxFrameSteps);
    EXPECT_GT(dearest.frameSteps, kMaxFrameSteps * 99 / 100);
    EXPECT_EQ(InspectMain(hostile::DearestAcceptedModel(1)).result,
              CheckResult::FrameBudgetExceeded);
}

// Without shared bytes the check needs at most half a step per byte, and a frame a small
// part of its budget: the limits leave real characters far behind.
TEST(HostileModels, RealCharactersNeedLittleOfEachBudget) {
    std::vector<modelwriter::PakMember> members = demo::DemoPakMembers();
    members.push_back({kStressModelPath, modelwriter::WriteModel(StressModel()).main});
    TemporaryArchive archive(modelwriter::WritePak(members));
    ASSERT_EQ(archive.Failure(), "");
    for (const char* path :
         {"models/scientist.mdl", "models/barney.mdl", "models/gman.mdl", kStressModelPath}) {
        ModelInstance instance{};
        LoadCharacter(instance, path);
        const CheckReport report = InspectCharacter(instance);
        EXPECT_EQ(report.result, CheckResult::Passed) << path;
        EXPECT_LE(2 * report.workSteps, ImageBytes(instance)) << path;
        EXPECT_LE(16 * report.frameSteps, kMaxFrameSteps) << path;
        std::printf("%s: %lld bytes, check %lld steps, frame %lld steps\n", path,
                    static_cast<long long>(ImageBytes(instance)),
                    static_cast<long long>(report.workSteps),
                    static_cast<long long>(report.frameSteps));
        ReleaseCharacter(instance);
    }
}

TEST(HostileModels, OneMemberListedUnderEveryCompanionNameLoadsWithinTheBudgets) {
    const Bytes main = modelwriter::WriteModel(SmallModel()).main;
    TemporaryArchive archive(hostile::AliasedMembersPak(main, kMain));
    ASSERT_EQ(archive.Failure(), "");
    ModelInstance instance{};
    LoadCharacter(instance, kMain);
    // The file holds its own skins, so only the main entry is read; the others are not asked.
    EXPECT_TRUE(instance.usable);
    EXPECT_LE(InspectCharacter(instance).workSteps, WorkLimitFor(ImageBytes(instance)));
    ReleaseCharacter(instance);
}

} // namespace
