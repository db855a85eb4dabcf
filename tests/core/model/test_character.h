#pragma once
// A character written from a description and held as loading holds it (one exact-size heap
// block per image, so that a read past an image's end shows under the sanitizer), marked
// usable, ready for the animation, posing and lighting operations.

#include <cstdlib>
#include <cstring>

#include "model/model_file.h"
#include "model/model_instance.h"
#include "tools/modelwriter/model_writer.h"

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
