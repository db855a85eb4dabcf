// Writes the fuzz targets' seed inputs: the demo characters, small valid characters as a bare
// main file or as a whole archive with companions, and characters whose records share bytes
// to cost more than their size (shared streams and command streams, long sequences, many
// textures over one pixel block, one member under several names). Run once; the seeds are
// kept in the repository.
//   write_seeds <corpus directory>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/model_check.h"
#include "tests/core/model/small_models.h"
#include "tests/support/hostile_models.h"
#include "tools/demo/characters.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

using modelwriter::Bytes;

bool Save(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Chrome and flat skins, a fan, two body parts, two skin families and all four controller
// slots besides the mouth.
modelwriter::ModelDesc RichModel() {
    using namespace modelwriter;
    ModelDesc desc = SmallModel();
    for (std::int32_t slot = 0; slot < 4; ++slot) {
        desc.controllers.push_back({1, mdl::kTypeRotateX << (slot % 3), -45, 45, slot});
    }
    desc.bones[1].controllers = {1, -1, -1, 2, 3, 4};
    desc.sequences[0].motionType = 5;
    desc.sequences[0].blendType = {mdl::kTypeRotateX, 0};
    desc.sequences[0].blendEnd = {90, 0};
    // A first blend without streams keeps the two offset tables side by side, as the format
    // lays out a sequence's blends.
    auto& blends = desc.sequences[0].blends;
    blends.insert(blends.begin(), modelwriter::BlendAnim{});
    blends[0].bones.resize(2);
    blends[1].bones[1][3].runs = {{3, {-20, 40, 9}}};

    SubModelDesc head = desc.bodyParts[0].subModels[0];
    head.meshes[0].runs = {{true, {{2, 0, 1, 1}, {1, 2, 3, 0}, {0, 1, 0, 1}}}};
    head.meshes[0].skinReference = 1;
    desc.bodyParts.push_back({"head", 1, {head, head}});

    TextureDesc chrome = desc.textures[0];
    chrome.flags = mdl::kTextureChrome;
    TextureDesc flat = desc.textures[0];
    flat.flags = mdl::kTextureFlatShade;
    desc.textures = {desc.textures[0], chrome, flat};
    desc.skinFamilies = {{0, 1}, {2, 1}};
    return desc;
}

// A demo character under the name the targets load, as an archive with its companions. Its
// skins are cut to their top-left corner of at most 16 x 16 texels, which keeps the seed small
// and leaves every record, stream and table of the character as it is.
modelwriter::Bytes DemoSeed(modelwriter::ModelDesc desc) {
    constexpr std::int32_t kSide = 16;
    for (auto& texture : desc.textures) {
        const std::int32_t width = std::min(texture.width, kSide);
        const std::int32_t height = std::min(texture.height, kSide);
        std::vector<std::uint8_t> pixels;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                pixels.push_back(texture.pixels[std::size_t(y * texture.width + x)]);
            }
        }
        texture.width = width;
        texture.height = height;
        texture.pixels = pixels;
    }
    const std::string main = "models/scientist.mdl";
    const auto files = modelwriter::WriteModel(desc);
    std::vector<modelwriter::PakMember> members = {{main, files.main}};
    if (desc.texturesInCompanion) {
        members.push_back({"models/scientistT.mdl", files.textures});
    }
    for (std::size_t g = 1; g < files.groups.size(); ++g) {
        char name[64];
        std::snprintf(name, sizeof name, "models/scientist%02zu.mdl", g);
        members.push_back({name, files.groups[g]});
    }
    return modelwriter::WritePak(members);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ok = Save(dir + "/small_main.mdl", modelwriter::WriteModel(SmallModel()).main) && ok;
    ok = Save(dir + "/rich_main.mdl", modelwriter::WriteModel(RichModel()).main) && ok;

    modelwriter::ModelDesc split = RichModel();
    split.texturesInCompanion = true;
    split.sequenceGroupCount = 2;
    split.sequences.push_back(split.sequences[0]);
    split.sequences.back().group = 1;
    const auto files = modelwriter::WriteModel(split);
    ok = Save(dir + "/companions.pak",
              modelwriter::WritePak({{"models/scientist.mdl", files.main},
                                     {"models/scientistT.mdl", files.textures},
                                     {"models/scientist01.mdl", files.groups[1]}})) &&
         ok;

    // Small enough to mutate quickly, large enough to reach each budget or to pass beside it.
    ok = Save(dir + "/shared_streams.mdl", hostile::SharedStreams(40, 4)) && ok;
    ok = Save(dir + "/shared_sub_models.mdl", hostile::SharedSubModels(200, 200)) && ok;
    ok = Save(dir + "/shared_body_parts.mdl", hostile::SharedBodyParts(200, 100)) && ok;
    ok = Save(dir + "/long_sequence.mdl", hostile::LongSequence(1 << 16, 258, 6)) && ok;
    ok = Save(dir + "/frame_count_past_exact_floats.mdl",
              hostile::LongSequence(kMaxFrameCount + 1, 2, 1)) &&
         ok;
    ok = Save(dir + "/many_textures.mdl",
              hostile::ManyTextures(std::int32_t(kMaxUploadedTexels / (256 * 256)) + 1)) &&
         ok;
    modelwriter::ModelDesc aliased = RichModel();
    aliased.texturesInCompanion = true;
    aliased.sequenceGroupCount = 2;
    ok = Save(dir + "/aliased_members.pak",
              hostile::AliasedMembersPak(modelwriter::WriteModel(aliased).main,
                                         "models/scientist.mdl")) &&
         ok;
    ok = Save(dir + "/demo_scientist.pak", DemoSeed(demo::ScientistModel())) && ok;
    ok = Save(dir + "/demo_guard.pak", DemoSeed(demo::GuardModel())) && ok;
    ok = Save(dir + "/demo_gman.pak", DemoSeed(demo::GmanModel())) && ok;
    return ok ? 0 : 1;
}
