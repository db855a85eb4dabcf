// Posing, lighting and chrome run in every frame and must not touch the heap. Global
// allocation is replaced here by versions that count while a window is open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "model/lighting.h"
#include "model/skeleton.h"
#include "tests/core/model/test_character.h"

namespace {
bool counting = false;
int allocations = 0;
} // namespace

namespace {

void* CountedAllocate(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void CountedRelease(void* p) {
    if (counting && p != nullptr) {
        ++allocations;
    }
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedRelease(p);
}

namespace {

using namespace modelwriter;

// Four blends over three bones with animated channels and controllers, group data in a
// companion: every path of posing is taken.
ModelDesc BusyModel() {
    ModelDesc desc;
    desc.name = "busy";
    desc.bones.resize(3);
    desc.bones[1].parent = 0;
    desc.bones[2].parent = 1;
    desc.bones[2].controllers[5] = 1;
    desc.bones[1].controllers[0] = 0;
    desc.controllers = {{1, mdl::kTypeTranslateX, 0, 4, 0},
                        {2, mdl::kTypeRotateZ, 0, 30, mdl::kMouthSlot}};
    SequenceDesc seq;
    seq.frameCount = 6;
    seq.group = 1;
    seq.motionType = mdl::kTypeTranslateX;
    desc.sequences = {seq};
    desc.sequenceGroupCount = 2;
    return desc;
}

std::vector<BlendAnim> FourBlends() {
    std::vector<BlendAnim> blends(4);
    for (int b = 0; b < 4; ++b) {
        blends[b].bones.resize(3);
        for (auto& bone : blends[b].bones) {
            for (auto& channel : bone) {
                channel.runs = {{2, {std::int16_t(b), 3}}, {4, {1, 2}}};
            }
        }
    }
    return blends;
}

TEST(PoseAllocation, PosingLightingAndChromeAllocateNothing) {
    ModelDesc desc = BusyModel();
    desc.sequences[0].blends = FourBlends();
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    instance.frame = 1.5f;
    instance.mouthSetting = 20;
    instance.blending[0] = 100;
    instance.blending[1] = 200;
    const Vec3 normal{{0, 0.6f, 0.8f}};

    // The counting versions are the ones in use.
    counting = true;
    ::operator delete(::operator new(sizeof(int)));
    counting = false;
    ASSERT_EQ(allocations, 2);

    allocations = 0;
    counting = true;
    PoseSkeleton(instance);
    PrepareLighting(instance);
    ++drawCounter;
    float light = 0;
    std::int32_t s = 0;
    for (std::int32_t bone = 0; bone < 3; ++bone) {
        light += LightVertex(bone, 0, normal) + LightVertex(bone, mdl::kTextureFlatShade, normal);
        s += ChromeCoords(instance, bone, normal).s + ChromeCoords(instance, bone, normal).s;
    }
    counting = false;

    EXPECT_EQ(allocations, 0);
    EXPECT_GT(light, 0); // the work was done
    EXPECT_GT(s, 0);
}

} // namespace
