// The format-aware mutator: its map finds the records where the model writer put them, its
// edits never write past the buffer it is given, its mutants still map, and the edits meant
// to keep a file consistent pass the load-time check far more often than those meant to
// break it.

#include "tests/fuzz/model_mutator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "tests/core/model/small_models.h"
#include "tests/fuzz/model_path_input.h"
#include "tests/fuzz/model_structure_map.h"
#include "tests/support/hostile_models.h"
#include "tools/demo/demo_content.h"
#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

using fuzzmap::Image;
using fuzzmap::TableKind;
using modelwriter::Bytes;

// The small character with its skins in a "T.mdl" companion and a second sequence in group 1.
Bytes CompanionsPak() {
    modelwriter::ModelDesc desc = SmallModel();
    desc.texturesInCompanion = true;
    desc.sequenceGroupCount = 2;
    desc.sequences.push_back(desc.sequences[0]);
    desc.sequences.back().group = 1;
    const auto files = modelwriter::WriteModel(desc);
    return modelwriter::WritePak({{"models/scientist.mdl", files.main},
                                  {"models/scientistT.mdl", files.textures},
                                  {"models/scientist01.mdl", files.groups[1]}});
}

// The demo's scientist under the name the fuzz targets load.
Bytes DemoScientistPak() {
    std::vector<modelwriter::PakMember> members;
    for (auto& member : demo::DemoPakMembers()) {
        if (member.name.rfind("models/scientist", 0) == 0) {
            members.push_back(member);
        }
    }
    return modelwriter::WritePak(members);
}

struct Input {
    const char* name;
    std::function<Bytes()> make;
    int rounds; // mutants tried; fewer of the large inputs
};

const Input kInputs[] = {
    {"small main file", [] { return modelwriter::WriteModel(SmallModel()).main; }, 300},
    {"archive with companions", CompanionsPak, 300},
    {"shared streams", [] { return hostile::SharedStreams(40, 4); }, 60},
    {"demo scientist", DemoScientistPak, 40},
};

// A stand-in for libFuzzer's byte mutation: one byte changed.
std::size_t FlipOneByte(std::uint8_t* data, std::size_t size, std::size_t) {
    if (size > 0) {
        data[std::rand() % size] ^= 0x5a;
    }
    return size;
}

// A heap block of exactly `capacity` bytes holding the input, so that the sanitizer catches
// any write past the capacity.
struct Block {
    explicit Block(const Bytes& input, std::size_t capacity)
        : bytes(static_cast<std::uint8_t*>(std::malloc(capacity))), capacity(capacity) {
        if (!input.empty()) {
            std::memcpy(bytes, input.data(), std::min(capacity, input.size()));
        }
    }
    ~Block() { std::free(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::uint8_t* bytes;
    std::size_t capacity;
};

TEST(ModelStructureMap, FindsTheRecordsWhereTheWriterPutThem) {
    modelwriter::ModelDesc desc = SmallModel();
    desc.bodyParts.push_back(desc.bodyParts[0]);
    desc.bodyParts[1].subModels.push_back(desc.bodyParts[1].subModels[0]);
    const Bytes main = modelwriter::WriteModel(desc).main;
    const modelwriter::ModelLayout layout = modelwriter::LayoutOf(main);
    const fuzzmap::Map map = fuzzmap::MapInput(main.data(), main.size());

    auto starts = [&](TableKind kind) {
        std::vector<std::int32_t> found;
        for (const auto& t : map.tables) {
            if (t.kind == kind) {
                for (std::int32_t i = 0; i < t.count; ++i) {
                    found.push_back(std::int32_t(t.start + t.recordSize * std::uint32_t(i)));
                }
            }
        }
        return found;
    };
    EXPECT_EQ(starts(TableKind::Bone).front(), layout.bones);
    EXPECT_EQ(starts(TableKind::Controller).front(), layout.controllers);
    EXPECT_EQ(starts(TableKind::Sequence).front(), layout.sequences);
    EXPECT_EQ(starts(TableKind::BodyPart).front(), layout.bodyParts);
    EXPECT_EQ(starts(TableKind::Texture).front(), layout.textures);
    EXPECT_EQ(starts(TableKind::SubModel), layout.subModels);
    EXPECT_EQ(starts(TableKind::Mesh), layout.meshes);

    // The mouth channel's two runs and the strip: one header cell per run, one count cell
    // and the end cell of the command stream.
    std::size_t runs = 0, counts = 0;
    for (const auto& f : map.fields) {
        runs += f.kind == fuzzmap::FieldKind::RunHeader;
        counts += f.kind == fuzzmap::FieldKind::CommandCount;
    }
    EXPECT_EQ(runs, 3u);   // bone 0 X position: one run; bone 1 X rotation: two runs
    EXPECT_EQ(counts, 6u); // three sub-models with a mesh each: a strip's count and the end
}

TEST(ModelStructureMap, FindsTheCompanionsOfAnArchive) {
    const Bytes pak = demo::DemoPak();
    // The demo archive holds the scientist under its own name.
    const fuzzmap::Map map = fuzzmap::MapInput(pak.data(), pak.size());
    ASSERT_TRUE(map.archive);
    std::vector<Image::Role> roles;
    for (const auto& image : map.images) {
        roles.push_back(image.role);
    }
    EXPECT_EQ(roles, (std::vector<Image::Role>{Image::Role::Main, Image::Role::Textures}));
    for (const TableKind kind :
         {TableKind::Bone, TableKind::Sequence, TableKind::AnimRecords, TableKind::BodyPart,
          TableKind::SubModel, TableKind::Mesh, TableKind::Vertex, TableKind::Normal,
          TableKind::Texture, TableKind::SkinRow}) {
        const std::int32_t t = map.FindTable(kind);
        ASSERT_GE(t, 0) << int(kind);
        EXPECT_GT(map.tables[std::size_t(t)].count, 0) << int(kind);
    }
    // Texture records lie in the companion, which is where the map puts them.
    const auto& textures = map.tables[std::size_t(map.FindTable(TableKind::Texture))];
    EXPECT_EQ(textures.image, 1);
}

// Every edit stays inside the buffer, whatever room it leaves, and what comes out maps again.
TEST(ModelMutator, EditsStayInsideTheBufferAndMapAgain) {
    for (const Input& input : kInputs) {
        const Bytes original = input.make();
        for (const std::size_t room : {std::size_t(0), std::size_t(100), std::size_t(1) << 16}) {
            std::size_t grown = 0, mainFound = 0;
            const int rounds = input.rounds;
            for (int seed = 0; seed < rounds; ++seed) {
                Block block(original, original.size() + room);
                std::size_t size = original.size();
                // A few rounds in a row, as a fuzzer's corpus entries are mutated again.
                for (int step = 0; step < 3; ++step) {
                    size = fuzzmut::Mutate(block.bytes, size, block.capacity,
                                           std::uint32_t(seed * 7 + step), FlipOneByte);
                    ASSERT_LE(size, block.capacity) << input.name;
                }
                grown += size > original.size();
                const fuzzmap::Map map = fuzzmap::MapInput(block.bytes, size);
                for (const auto& f : map.fields) {
                    ASSERT_LE(f.at + fuzzmap::FieldWidth(f.kind), size) << input.name;
                }
                for (const auto& image : map.images) {
                    ASSERT_LE(std::size_t(image.start) + image.length, size) << input.name;
                    mainFound += image.role == Image::Role::Main;
                }
            }
            if (room == 0) {
                EXPECT_EQ(grown, 0u) << input.name;
            }
            if (room == std::size_t(1) << 16) {
                EXPECT_GT(grown, 0u) << input.name; // records duplicated, tables grown
            }
            EXPECT_GT(mainFound, rounds * 9 / 10) << input.name;
        }
    }
}

TEST(ModelMutator, CrossOverWritesOnlyIntoItsOutput) {
    std::vector<Bytes> inputs;
    for (const Input& input : kInputs) {
        inputs.push_back(input.make());
    }
    for (std::size_t a = 0; a < inputs.size(); ++a) {
        for (std::size_t b = 0; b < inputs.size(); ++b) {
            for (const std::size_t capacity :
                 {inputs[a].size() / 2, inputs[a].size(), inputs[a].size() + inputs[b].size()}) {
                for (std::uint32_t seed = 0; seed < 10; ++seed) {
                    Block out(Bytes{}, capacity);
                    const std::size_t size =
                        fuzzmut::CrossOver(inputs[a].data(), inputs[a].size(), inputs[b].data(),
                                           inputs[b].size(), out.bytes, capacity, seed);
                    ASSERT_LE(size, capacity);
                }
            }
        }
    }
}

// The share of mutants of an input whose character passes the check and is drawn.
double AcceptedShare(const Bytes& original, int breakPercent, int rounds) {
    fuzzmut::Options options;
    options.breakPercent = breakPercent;
    int accepted = 0;
    for (int seed = 0; seed < rounds; ++seed) {
        Block block(original, original.size() + (1 << 16));
        const std::size_t size = fuzzmut::Mutate(block.bytes, original.size(), block.capacity,
                                                 std::uint32_t(seed), nullptr, options);
        accepted += RunModelPathInput(block.bytes, size);
    }
    return double(accepted) / rounds;
}

TEST(ModelMutator, ConsistentEditsPassTheCheckAndBreakingOnesMostlyDoNot) {
    const Bytes inputs[] = {modelwriter::WriteModel(SmallModel()).main, CompanionsPak()};
    for (const Bytes& input : inputs) {
        ASSERT_TRUE(RunModelPathInput(input.data(), input.size()));
        const double consistent = AcceptedShare(input, 0, 300);
        const double breaking = AcceptedShare(input, 100, 300);
        std::printf("accepted: %.2f consistent, %.2f breaking\n", consistent, breaking);
        EXPECT_GT(consistent, 0.7);
        EXPECT_LT(breaking, 0.6);
        EXPECT_GT(consistent, breaking + 0.25);
    }
}

} // namespace
