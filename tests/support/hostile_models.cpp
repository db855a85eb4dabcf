/*
 * Builds each file by writing an ordinary small model and then patching its bytes. Most builders
 * append copies of one record at the end and repoint a count and an offset at them; the copies
 * keep their inner offsets, so they lead to the same data, and the work grows much faster than the
 * file. Appending leaves earlier offsets valid, which is why a layout read after writing can still
 * be used for the patches. The animation builders instead redirect channel offsets to one stream,
 * and the archive builder redirects directory entries.
 */
#include "tests/support/hostile_models.h"

#include <cstring>

#include "model/model_check.h"
#include "tests/bench/stress_model.h"
#include "tests/core/model/small_models.h"

namespace hostile {

namespace {

using modelwriter::AnimRun;
using modelwriter::BlendAnim;
using modelwriter::ModelDesc;
using modelwriter::TriangleRun;

constexpr std::int32_t kBones = 128;
constexpr std::int32_t kLongestStrip = 32000;

// Copies through memcpy because the offset need not be aligned. Nothing checks the range: both
// bytes must lie inside the file.
std::uint16_t GetU16(const Bytes& bytes, std::int32_t at) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void PutU16(Bytes& bytes, std::int32_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The small character with 128 bones: the first two are its own, the rest further roots.
ModelDesc ManyBones() {
    ModelDesc desc = SmallModel();
    desc.bones.resize(kBones);
    return desc;
}

// Where the first blend's offset records of sequence 0 of a written main file begin.
std::int32_t FirstAnimation(const Bytes& main) {
    const modelwriter::ModelLayout layout = modelwriter::LayoutOf(main);
    const std::int32_t groupData =
        GetI32(main, layout.sequenceGroups + mdl::kSequenceGroupDataOffset);
    // The sequence's own offset counts from the data start of its group, so the two are added;
    // group 0 is the one used here.
    return groupData + GetI32(main, layout.sequences + mdl::kSequenceAnimOffset);
}

// Points the first `channels` channels of the offset records at `table` (bone by bone, six
// channels each) at the stream of the first record's first channel.
void ShareFirstStream(Bytes& main, std::int32_t table, std::int32_t channels) {
    // Read before the loop writes, and from the first record alone, so bone 0's first channel must
    // already have a stream.
    const std::int32_t stream = table + GetU16(main, table);
    for (std::int32_t c = 0; c < channels; ++c) {
        const std::int32_t record = table + mdl::kAnimOffsetsSize * (c / 6);
        // An offset counts from its own record, so each bone needs a different value to reach the
        // same stream. Channel 13, for example, is channel 1 of record 2. The distance must fit in
        // 16 bits, and the records must lie before the stream.
        PutU16(main, record + 2 * (c % 6), std::uint16_t(stream - record));
    }
}

// The small character's mesh drawing `corners` corners in strips over its three vertices.
ModelDesc LongMesh(std::int32_t corners) {
    ModelDesc desc = SmallModel();
    auto& mesh = desc.bodyParts[0].subModels[0].meshes[0];
    mesh.runs.clear();
    // Splits the corners into strips of at most kLongestStrip: 70000 become 32000, 32000 and 6000.
    // Zero corners leave the mesh without runs.
    for (std::int32_t first = 0; first < corners; first += kLongestStrip) {
        TriangleRun strip;
        const std::int32_t count =
            corners - first < kLongestStrip ? corners - first : kLongestStrip;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto corner = std::int16_t(i % 3);
            strip.vertices.push_back({corner, corner, 0, 0});
        }
        mesh.runs.push_back(strip);
    }
    return desc;
}

CheckReport Inspect(const Bytes& main) {
    ModelInstance instance{};
    // The instance only borrows the bytes, and its pointer type isn't const, hence the cast. The
    // report is returned before the file can go away.
    instance.header = {const_cast<std::uint8_t*>(main.data()), std::int32_t(main.size())};
    // The main file serves as its own texture file.
    instance.textureFile = instance.header;
    return InspectCharacter(instance);
}

} // namespace

std::int32_t AppendCopies(Bytes& file, std::int32_t at, std::int32_t size, std::int32_t copies) {
    const auto first = std::int32_t(file.size());
    // Taken out first, because inserting a vector's own range into itself is undefined, and growth
    // may move the bytes.
    const Bytes record(file.begin() + at, file.begin() + at + size);
    for (std::int32_t i = 0; i < copies; ++i) {
        file.insert(file.end(), record.begin(), record.end());
    }
    return first;
}

void PadTo(Bytes& file, std::size_t bytes) {
    // A file that is already long enough stays as it is; it is never cut.
    if (file.size() < bytes) {
        file.resize(bytes, 0xA5);
    }
}

Bytes SharedStreams(std::int32_t runs, std::int32_t sequences) {
    ModelDesc desc = ManyBones();
    auto& sequence = desc.sequences[0];
    sequence.frameCount = runs;
    sequence.blends.assign(4, BlendAnim{});
    for (BlendAnim& blend : sequence.blends) {
        blend.bones.resize(kBones);
    }
    for (std::int32_t i = 0; i < runs; ++i) {
        // Just one channel gets real data; the other channels are pointed at it below. Values
        // repeat after 999.
        sequence.blends[0].bones[0][0].runs.push_back(AnimRun{1, {std::int16_t(i % 1000)}});
    }
    Bytes main = modelwriter::WriteModel(desc).main;
    // Covers 4 blends x 128 bones x 6 channels = 3072 channels, whose records follow one another
    // blend by blend.
    ShareFirstStream(main, FirstAnimation(main), 4 * kBones * 6);
    const modelwriter::ModelLayout layout = modelwriter::LayoutOf(main);
    const std::int32_t table = AppendCopies(main, layout.sequences, mdl::kSequenceSize, sequences);
    // The count replaces the old one: the original record is no longer listed, and the copies
    // alone make up the total.
    PutI32(main, mdl::kSequenceCount, sequences);
    PutI32(main, mdl::kSequenceOffset, table);
    return main;
}

Bytes SharedSubModels(std::int32_t corners, std::int32_t subModels) {
    Bytes main = modelwriter::WriteModel(LongMesh(corners)).main;
    const modelwriter::ModelLayout layout = modelwriter::LayoutOf(main);
    const std::int32_t table =
        AppendCopies(main, layout.subModels[0], mdl::kSubModelSize, subModels);
    // Sub-models are counted in the body part's record, not in the file header, so the patch goes
    // there.
    PutI32(main, layout.bodyParts + mdl::kBodyPartModelCount, subModels);
    PutI32(main, layout.bodyParts + mdl::kBodyPartModelOffset, table);
    return main;
}

Bytes SharedBodyParts(std::int32_t corners, std::int32_t bodyParts) {
    Bytes main = modelwriter::WriteModel(LongMesh(corners)).main;
    const modelwriter::ModelLayout layout = modelwriter::LayoutOf(main);
    const std::int32_t table = AppendCopies(main, layout.bodyParts, mdl::kBodyPartSize, bodyParts);
    // Body parts are listed by the header itself, so these two fields sit at fixed places in the
    // file.
    PutI32(main, mdl::kBodyPartCount, bodyParts);
    PutI32(main, mdl::kBodyPartOffset, table);
    return main;
}

Bytes LongSequence(std::int32_t frameCount, std::int32_t runs, std::int32_t channels) {
    ModelDesc desc = ManyBones();
    auto& sequence = desc.sequences[0];
    sequence.frameCount = frameCount;
    sequence.blends.assign(1, BlendAnim{});
    sequence.blends[0].bones.resize(kBones);
    for (std::int32_t i = 0; i < runs; ++i) {
        // Each run spans 255 frames with one stored value, so 4 runs cover 1020 frames. The frame
        // count is set separately and need not match.
        sequence.blends[0].bones[0][0].runs.push_back(AnimRun{255, {std::int16_t(i % 1000)}});
    }
    Bytes main = modelwriter::WriteModel(desc).main;
    // With one blend there are 128 x 6 = 768 channel offsets; a larger count would write past
    // them.
    ShareFirstStream(main, FirstAnimation(main), channels);
    return main;
}

Bytes ManyTextures(std::int32_t textures) {
    ModelDesc desc = SmallModel();
    auto& skin = desc.textures[0];
    skin.width = 256;
    skin.height = 256;
    skin.pixels.resize(256 * 256);
    for (std::size_t i = 0; i < skin.pixels.size(); ++i) {
        // Column XOR row, as the low byte of i is the column and the next one the row: column 5 of
        // row 3 gives 6.
        skin.pixels[i] = std::uint8_t((i ^ (i >> 8)) & 0xFF);
    }
    Bytes main = modelwriter::WriteModel(desc).main;
    const std::int32_t first = GetI32(main, mdl::kTextureOffset);
    // The copied records keep their pixel offset, so each further texture adds one record and no
    // pixels.
    const std::int32_t table = AppendCopies(main, first, mdl::kTextureSize, textures);
    PutI32(main, mdl::kTextureCount, textures);
    PutI32(main, mdl::kTextureOffset, table);
    return main;
}

Bytes AliasedMembersPak(const Bytes& main, const std::string& mainPath) {
    // Drops the last four characters, so the path must end in an extension such as ".mdl";
    // "a/b.mdl" gives "a/bT.mdl" and "a/b01.mdl".
    const std::string stem = mainPath.substr(0, mainPath.size() - 4);
    Bytes pak =
        modelwriter::WritePak({{mainPath, main}, {stem + "T.mdl", {}}, {stem + "01.mdl", {}}});
    // A PAK header holds the directory's offset at byte 4. Each 64-byte entry has a 56-byte name,
    // then the member's offset and its length.
    const std::int32_t directory = GetI32(pak, 4);
    // The companions were written empty; they now take entry 0's offset and length but keep their
    // own names.
    for (std::int32_t entry = 1; entry < 3; ++entry) {
        PutI32(pak, directory + 64 * entry + 56, GetI32(pak, directory + 56));
        PutI32(pak, directory + 64 * entry + 60, GetI32(pak, directory + 60));
    }
    return pak;
}

Bytes DearestAcceptedModel(std::int32_t extraBodyParts) {
    const Bytes stress = modelwriter::WriteModel(StressModel()).main;
    // Starts from a fresh copy of the written model each time, so the trial files and the final
    // one don't build on each other.
    const auto withParts = [&stress](std::int32_t parts) {
        Bytes main = stress;
        const std::int32_t record = GetI32(main, mdl::kBodyPartOffset);
        const std::int32_t table = AppendCopies(main, record, mdl::kBodyPartSize, parts);
        PutI32(main, mdl::kBodyPartCount, parts);
        PutI32(main, mdl::kBodyPartOffset, table);
        return main;
    };
    // What posing costs and what each drawing of the sub-model adds, as the check counts them.
    const std::int64_t one = Inspect(withParts(1)).frameSteps;
    // The difference between two parts and one leaves out the fixed cost of a frame.
    const std::int64_t perPart = Inspect(withParts(2)).frameSteps - one;
    // Rounds down to stay within the budget. If one part cost 100, each further one 30 and the
    // limit were 1010, 910 / 30 gives 30, so 31 parts cost 1000 and a 32nd would exceed it.
    const std::int64_t parts = 1 + (kMaxFrameSteps - one) / perPart;
    // The extra parts come on top of that maximum, so even one takes the frame over its budget.
    Bytes main = withParts(std::int32_t(parts) + extraBodyParts);
    // The check's own work is about the frame's: room for twice that.
    PadTo(main, std::size_t(2 * kMaxFrameSteps / kCheckStepsPerByte));
    return main;
}

} // namespace hostile
