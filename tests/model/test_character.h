#pragma once
// A character written from a description and held as loading holds it (one exact-size heap
// block per image, so that a read past an image's end shows under the sanitizer), marked
// usable, ready for the animation, posing and lighting operations.

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model_file.h"
#include "model/model_instance.h"
#include "tools/modelwriter/model_writer.h"

// Writes a model whose sequence 0 plays `blends`. Posing reads a sequence's blend tables back
// to back, each followed by nothing but the next, while the writer puts each blend's streams
// right after its own table; so the blends are written as one table over repeated bones, and
// the bone count and blend count are set back afterwards.
inline modelwriter::ModelFiles WriteBlended(modelwriter::ModelDesc desc,
                                            const std::vector<modelwriter::BlendAnim>& blends) {
    const std::size_t bones = desc.bones.size();
    modelwriter::BlendAnim joined;
    for (const modelwriter::BlendAnim& blend : blends) {
        for (std::size_t i = 0; i < bones; ++i) {
            joined.bones.push_back(i < blend.bones.size()
                                       ? blend.bones[i]
                                       : std::array<modelwriter::ChannelAnim, 6>{});
        }
    }
    desc.bones.resize(bones * blends.size());
    desc.sequences[0].blends = {joined};
    modelwriter::ModelFiles files = modelwriter::WriteModel(desc);
    const auto put = [&files](std::int32_t at, std::int32_t value) {
        std::memcpy(files.main.data() + at, &value, sizeof value);
    };
    std::int32_t sequences;
    std::memcpy(&sequences, files.main.data() + mdl::kSequenceOffset, sizeof sequences);
    put(mdl::kBoneCount, static_cast<std::int32_t>(bones));
    put(sequences + mdl::kSequenceBlendCount, static_cast<std::int32_t>(blends.size()));
    return files;
}

class TestCharacter {
public:
    enum class Groups { Load, Leave };

    explicit TestCharacter(const modelwriter::ModelDesc& desc, Groups groups = Groups::Load)
        : TestCharacter(modelwriter::WriteModel(desc), groups) {}
    explicit TestCharacter(const modelwriter::ModelFiles& files, Groups groups = Groups::Load) {
        instance_.header = Image(files.main);
        instance_.textureFile = files.textures.empty() ? instance_.header : Image(files.textures);
        if (groups == Groups::Load) {
            for (std::size_t g = 1; g < files.groups.size() && g < kMaxSequenceGroups; ++g) {
                instance_.groupFiles[g] = Image(files.groups[g]);
            }
        }
        instance_.usable = true;
    }
    ~TestCharacter() {
        if (instance_.textureFile.bytes != instance_.header.bytes) {
            std::free(instance_.textureFile.bytes);
        }
        std::free(instance_.header.bytes);
        for (ModelFile& file : instance_.groupFiles) {
            std::free(file.bytes);
        }
    }
    TestCharacter(const TestCharacter&) = delete;
    TestCharacter& operator=(const TestCharacter&) = delete;

    ModelInstance& instance() { return instance_; }
    std::uint8_t* bytes() { return instance_.header.bytes; }

private:
    static ModelFile Image(const modelwriter::Bytes& bytes) {
        if (bytes.empty()) {
            return {};
        }
        auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        return {block, static_cast<std::int32_t>(bytes.size())};
    }

    ModelInstance instance_{};
};
