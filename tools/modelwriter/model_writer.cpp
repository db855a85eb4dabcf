/*
 * Serialises a ModelDesc into the bytes of a model file and, where asked for, companion files for
 * textures and sequence groups. Each Append function adds a table of zeroed records to a growing
 * Image and then fills fields by offset, so a record can be completed long after it was appended.
 * WriteModel fixes the order: the header comes first because the others write counts and offsets
 * into it, and sequence records come before the animation data whose positions are patched into
 * them. LayoutOf goes the other way and reads the table positions back from a finished main file.
 */
#include "tools/modelwriter/model_writer.h"

#include <algorithm>
#include <cstring>

namespace modelwriter {

namespace {

// Record sizes and field offsets of the game's model format, as the files store them.
constexpr std::int32_t kHeaderBytes = 244;
constexpr std::int32_t kHeaderName = 8; // 64 bytes
// Apart from the three skin fields, a table is described by two neighbouring 32-bit numbers: its
// count and, 4 bytes later, its offset from the start of the file.
constexpr std::int32_t kHeaderBoneCount = 140;
constexpr std::int32_t kHeaderBones = 144;
constexpr std::int32_t kHeaderControllerCount = 148;
constexpr std::int32_t kHeaderControllers = 152;
constexpr std::int32_t kHeaderSequenceCount = 164;
constexpr std::int32_t kHeaderSequences = 168;
constexpr std::int32_t kHeaderGroupCount = 172;
constexpr std::int32_t kHeaderGroups = 176;
constexpr std::int32_t kHeaderTextureCount = 180;
constexpr std::int32_t kHeaderTextures = 184;
constexpr std::int32_t kHeaderSkinReferences = 192;
constexpr std::int32_t kHeaderSkinFamilies = 196;
constexpr std::int32_t kHeaderSkins = 200;
constexpr std::int32_t kHeaderBodyPartCount = 204;
constexpr std::int32_t kHeaderBodyParts = 208;

// The three arrays have six 4-byte entries each, so they follow one another without a gap: 40 + 24
// = 64, 64 + 24 = 88, 88 + 24 = 112.
constexpr std::int32_t kBoneBytes = 112; // name 0 (32), parent 32, controllers 40, defaults 64,
                                         // scales 88
constexpr std::int32_t kControllerBytes = 24; // bone 0, type 4, start 8, end 12, slot 20
constexpr std::int32_t kSequenceBytes = 176;
constexpr std::int32_t kGroupBytes = 104; // group data offset at 100
// Six channels with a 16-bit offset each.
constexpr std::int32_t kAnimOffsetsBytes = 12;
constexpr std::int32_t kBodyPartBytes = 76;  // name 0 (64), count 64, base 68, table 72
constexpr std::int32_t kSubModelBytes = 112; // name 0 (64), meshes 72/76, vertices 80/84/88,
                                             // normals 92/96/100
constexpr std::int32_t kMeshBytes = 20;      // commands 4, skin reference 8, normal count 12
constexpr std::int32_t kTextureBytes = 80;   // name 0 (64), flags 64, size 68/72, pixels 76
constexpr std::int32_t kPaletteBytes = 768;

// A file under construction: records are appended as zeroed blocks and filled in place.
struct Image {
    Bytes bytes;

    // Positions are signed 32-bit numbers in the format, so an image has to stay below 2 GiB.
    std::int32_t Size() const { return static_cast<std::int32_t>(bytes.size()); }
    // Returns the position of the new block. Callers keep such offsets and no pointers, because
    // resize may move the bytes. A count of 0 adds nothing and returns the current end, which is
    // the offset an empty table gets.
    std::int32_t Append(std::size_t count) {
        const std::int32_t at = Size();
        bytes.resize(bytes.size() + count, 0);
        return at;
    }
    // Rounds the size up to a multiple of 4 with zero bytes: 13 becomes 16, and 16 stays.
    void Align4() { bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0); }
    // The range has to be appended already, as nothing here checks or extends it. memcpy copes
    // with positions that are not aligned for the type. The test for 0 keeps the null pointer that
    // an empty vector may return away from memcpy.
    void Raw(std::int32_t at, const void* data, std::size_t count) {
        if (count > 0) {
            std::memcpy(bytes.data() + at, data, count);
        }
    }
    // This and the next three store a number in the byte order of the machine that runs the
    // writer.
    void I32(std::int32_t at, std::int32_t v) { Raw(at, &v, sizeof v); }
    void F32(std::int32_t at, float v) { Raw(at, &v, sizeof v); }
    void I16(std::int32_t at, std::int16_t v) { Raw(at, &v, sizeof v); }
    void U16(std::int32_t at, std::uint16_t v) { Raw(at, &v, sizeof v); }
    // Bounded copy into a fixed text field; the field keeps a terminating zero.
    void Text(std::int32_t at, const std::string& text, std::size_t field) {
        // A 64-byte field takes at most 63 characters; the zero behind them is the one Append left
        // there.
        Raw(at, text.data(), std::min(text.size(), field - 1));
    }
    std::int32_t AppendI16(std::int16_t v) {
        const std::int32_t at = Append(2);
        I16(at, v);
        return at;
    }
};

std::int32_t Count(std::size_t n) {
    return static_cast<std::int32_t>(n);
}

// A sequence's animation data: the BoneAnimOffsets tables of all its blends one after another
// (blend b's table lies b x bones x 12 bytes after the first), then the channels' run streams,
// blend by blend. Offsets count from the first byte of the bone's own 12-byte record. Returns
// where the first blend's table starts.
std::int32_t AppendSequenceAnim(Image& image, const SequenceDesc& seq, std::int32_t boneCount) {
    // With 3 bones a table has 36 bytes, so two blends reserve 72 and the second table starts 36
    // after the first. All tables are reserved before any run stream, which keeps them next to
    // each other.
    const std::int32_t tableBytes = boneCount * kAnimOffsetsBytes;
    const std::int32_t first =
        image.Append(seq.blends.size() * static_cast<std::size_t>(tableBytes));
    for (std::size_t b = 0; b < seq.blends.size(); ++b) {
        const BlendAnim& blend = seq.blends[b];
        const std::int32_t table = first + Count(b) * tableBytes;
        // Bones the blend does not describe keep a record of zeros, and entries beyond the model's
        // bone count are ignored.
        const std::int32_t described = std::min(boneCount, Count(blend.bones.size()));
        for (std::int32_t bone = 0; bone < described; ++bone) {
            const std::int32_t record = table + bone * kAnimOffsetsBytes;
            for (int channel = 0; channel < 6; ++channel) {
                const ChannelAnim& anim = blend.bones[bone][channel];
                // The offset stays 0 and so marks a channel without data. No stream can have that
                // offset, as it starts behind its own 12-byte record.
                if (anim.runs.empty()) {
                    continue;
                }
                // Has to come before the runs are appended, while the image's end is still the
                // start of the stream. With one blend and two bones, the first stream lies 24
                // bytes after the table's start, so bone 0 would store 24 and bone 1, whose record
                // begins 12 later, 12. The field has 16 bits, so the distance must not exceed
                // 65535.
                image.U16(record + channel * 2, static_cast<std::uint16_t>(image.Size() - record));
                for (const AnimRun& run : anim.runs) {
                    // A run is a byte with the number of stored values, a byte with its frames and
                    // then the values: 2 values for 5 frames take 6 bytes, beginning 02 05. The
                    // value count has to fit one byte.
                    const std::int32_t header = image.Append(2);
                    image.bytes[header] = static_cast<std::uint8_t>(run.values.size());
                    image.bytes[header + 1] = run.frames;
                    for (std::int16_t v : run.values) {
                        image.AppendI16(v);
                    }
                }
            }
        }
    }
    // Runs have an even length, so the data may end 2 bytes short of a multiple of 4.
    image.Align4();
    return first;
}

// Writes a mesh's runs as one stream of 16-bit numbers: a vertex count, then the cells of each
// vertex. The sign of the count carries the kind of run, so a fan of 4 vertices starts with -4 and
// any other run of 4 with 4. A run must not be empty, because its count of 0 would look like the
// end mark.
void AppendCommands(Image& image, const MeshDesc& mesh) {
    for (const TriangleRun& run : mesh.runs) {
        const std::int32_t n = Count(run.vertices.size());
        image.AppendI16(static_cast<std::int16_t>(run.fan ? -n : n));
        for (const auto& vertex : run.vertices) {
            for (std::int16_t cell : vertex) {
                image.AppendI16(cell);
            }
        }
    }
    // The end mark, written even for a mesh without runs.
    image.AppendI16(0);
    image.Align4();
}

// Without skin families in the description, one row maps each reference to the texture of the same
// number: three textures give 0, 1, 2. With no textures that row is empty, so the table has one
// family of width 0.
std::vector<std::vector<std::int16_t>> SkinRows(const ModelDesc& desc) {
    if (!desc.skinFamilies.empty()) {
        return desc.skinFamilies;
    }
    std::vector<std::int16_t> row;
    for (std::size_t i = 0; i < desc.textures.size(); ++i) {
        row.push_back(static_cast<std::int16_t>(i));
    }
    return {row};
}

// Texture table, skin table, then each texture's pixels with its palette right after them;
// the counts and offsets go into this image's own header.
void AppendTextures(Image& image, const ModelDesc& desc) {
    const std::int32_t table =
        image.Append(desc.textures.size() * static_cast<std::size_t>(kTextureBytes));
    image.I32(kHeaderTextureCount, Count(desc.textures.size()));
    // A texture offset of 0 says that the file holds no skins.
    image.I32(kHeaderTextures, desc.textures.empty() ? 0 : table);

    const auto rows = SkinRows(desc);
    // The first row sets the width for the whole table. A shorter row is filled up with the zeros
    // of the block, and a longer one is cut. Two families of 3 references take 12 bytes, the
    // second row starting at 6.
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    const std::int32_t skins = image.Append(rows.size() * width * 2);
    image.I32(kHeaderSkinReferences, Count(width));
    image.I32(kHeaderSkinFamilies, Count(rows.size()));
    image.I32(kHeaderSkins, skins);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < width && c < rows[r].size(); ++c) {
            image.I16(skins + Count((r * width + c) * 2), rows[r][c]);
        }
    }
    // An odd number of 16-bit entries would leave the first pixels off a 4-byte boundary.
    image.Align4();

    for (std::size_t i = 0; i < desc.textures.size(); ++i) {
        const TextureDesc& tex = desc.textures[i];
        const std::int32_t record = table + Count(i) * kTextureBytes;
        image.Text(record, tex.name, 64);
        image.I32(record + 64, tex.flags);
        image.I32(record + 68, tex.width);
        image.I32(record + 72, tex.height);
        // A negative size counts as 0 here, as the cast would turn it into a huge one; the record
        // above still gets the number as described.
        const std::size_t texels = static_cast<std::size_t>(std::max(tex.width, 0)) *
                                   static_cast<std::size_t>(std::max(tex.height, 0));
        const std::int32_t pixels = image.Append(texels + kPaletteBytes);
        image.I32(record + 76, pixels);
        // Missing pixels stay zero and surplus ones are dropped, so the palette's place depends on
        // the size alone: for 4 x 2 texels the block has 776 bytes and the palette begins at 8.
        image.Raw(pixels, tex.pixels.data(), std::min(texels, tex.pixels.size()));
        // Copies the full length unconditionally, so the description's palette must hold at least
        // kPaletteBytes bytes.
        image.Raw(pixels + Count(texels), tex.palette.data(), kPaletteBytes);
        image.Align4();
    }
}

// Body parts, their sub-models, meshes and geometry, in that order of tables.
void AppendBodyParts(Image& image, const ModelDesc& desc) {
    const std::int32_t parts =
        image.Append(desc.bodyParts.size() * static_cast<std::size_t>(kBodyPartBytes));
    image.I32(kHeaderBodyPartCount, Count(desc.bodyParts.size()));
    image.I32(kHeaderBodyParts, parts);

    // Two lists in step: entry i of one is a sub-model, entry i of the other its record in the
    // image. They flatten the sub-models of all body parts, so that each later pass can write one
    // kind of data for the whole model. The pointers lead into desc, which does not change
    // meanwhile.
    std::vector<const SubModelDesc*> subs;
    std::vector<std::int32_t> subRecords;
    for (std::size_t p = 0; p < desc.bodyParts.size(); ++p) {
        const BodyPartDesc& part = desc.bodyParts[p];
        const std::int32_t record = parts + Count(p) * kBodyPartBytes;
        const std::int32_t table =
            image.Append(part.subModels.size() * static_cast<std::size_t>(kSubModelBytes));
        image.Text(record, part.name, 64);
        image.I32(record + 64, Count(part.subModels.size()));
        image.I32(record + 68, part.base);
        image.I32(record + 72, table);
        for (std::size_t s = 0; s < part.subModels.size(); ++s) {
            subs.push_back(&part.subModels[s]);
            subRecords.push_back(table + Count(s) * kSubModelBytes);
            image.Text(subRecords.back(), part.subModels[s].name, 64);
        }
    }

    // Filled in the order of sub-models and their meshes; the last loop of this function depends
    // on that order.
    std::vector<std::int32_t> meshRecords;
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const std::int32_t meshes =
            image.Append(subs[i]->meshes.size() * static_cast<std::size_t>(kMeshBytes));
        image.I32(subRecords[i] + 72, Count(subs[i]->meshes.size()));
        image.I32(subRecords[i] + 76, meshes);
        for (std::size_t m = 0; m < subs[i]->meshes.size(); ++m) {
            const std::int32_t record = meshes + Count(m) * kMeshBytes;
            meshRecords.push_back(record);
            image.I32(record + 8, subs[i]->meshes[m].skinReference);
            image.I32(record + 12, subs[i]->meshes[m].normalCount);
        }
    }

    // One byte per entry goes out, but the count in the record is that of the vertices. The
    // description therefore has to give a bone for each vertex, or a reader going by the count
    // would run into the bytes that follow. The same holds for the normals in the next loop.
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const std::int32_t at = image.Append(subs[i]->vertexBones.size());
        image.Raw(at, subs[i]->vertexBones.data(), subs[i]->vertexBones.size());
        image.I32(subRecords[i] + 80, Count(subs[i]->vertices.size()));
        image.I32(subRecords[i] + 84, at);
        image.Align4();
    }
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const std::int32_t at = image.Append(subs[i]->normalBones.size());
        image.Raw(at, subs[i]->normalBones.data(), subs[i]->normalBones.size());
        image.I32(subRecords[i] + 92, Count(subs[i]->normals.size()));
        image.I32(subRecords[i] + 96, at);
        image.Align4();
    }
    // Stores x, y and z as three consecutive floats, so element k lies k x 12 bytes after the
    // returned offset. An empty list returns the current end.
    const auto appendVectors = [&image](const std::vector<Float3>& list) {
        const std::int32_t at = image.Append(list.size() * 12);
        for (std::size_t k = 0; k < list.size(); ++k) {
            image.F32(at + Count(k) * 12, list[k].x);
            image.F32(at + Count(k) * 12 + 4, list[k].y);
            image.F32(at + Count(k) * 12 + 8, list[k].z);
        }
        return at;
    };
    for (std::size_t i = 0; i < subs.size(); ++i) {
        image.I32(subRecords[i] + 88, appendVectors(subs[i]->vertices));
    }
    for (std::size_t i = 0; i < subs.size(); ++i) {
        image.I32(subRecords[i] + 100, appendVectors(subs[i]->normals));
    }

    // Walks the meshes exactly as the loop that filled meshRecords did, so a running index finds
    // the right record.
    std::size_t meshIndex = 0;
    for (const SubModelDesc* sub : subs) {
        for (const MeshDesc& mesh : sub->meshes) {
            // The image's size is the start of the commands only until AppendCommands has run, so
            // the offset has to be stored first.
            image.I32(meshRecords[meshIndex++] + 4, image.Size());
            AppendCommands(image, mesh);
        }
    }
}

} // namespace

namespace {

// The position in the table is the bone's number, which is what the other records use to refer to
// it. Bytes 36 to 39 of a record are not written and stay zero.
void AppendBones(Image& image, const ModelDesc& desc) {
    const std::int32_t boneCount = Count(desc.bones.size());
    const std::int32_t bones = image.Append(desc.bones.size() * kBoneBytes);
    image.I32(kHeaderBoneCount, boneCount);
    image.I32(kHeaderBones, bones);
    for (std::int32_t b = 0; b < boneCount; ++b) {
        const BoneDesc& bone = desc.bones[b];
        const std::int32_t record = bones + b * kBoneBytes;
        image.Text(record, bone.name, 32);
        image.I32(record + 32, bone.parent);
        for (int c = 0; c < 6; ++c) {
            // The three arrays are filled side by side: for c = 2 the writes go to 48, 72 and 96
            // within the record.
            image.I32(record + 40 + c * 4, bone.controllers[c]);
            image.F32(record + 64 + c * 4, bone.defaults[c]);
            image.F32(record + 88 + c * 4, bone.scales[c]);
        }
    }
}

// Follows the pattern of the bone table; bytes 16 to 19 of a record stay zero.
void AppendControllers(Image& image, const ModelDesc& desc) {
    const std::int32_t controllers = image.Append(desc.controllers.size() * kControllerBytes);
    image.I32(kHeaderControllerCount, Count(desc.controllers.size()));
    image.I32(kHeaderControllers, controllers);
    for (std::size_t i = 0; i < desc.controllers.size(); ++i) {
        const ControllerDesc& c = desc.controllers[i];
        const std::int32_t record = controllers + Count(i) * kControllerBytes;
        image.I32(record, c.bone);
        image.I32(record + 4, c.type);
        image.F32(record + 8, c.start);
        image.F32(record + 12, c.end);
        image.I32(record + 20, c.slot);
    }
}

// The sequence records, their animation offsets still zero; returns where they start.
std::int32_t AppendSequences(Image& image, const ModelDesc& desc) {
    // The returned position is needed again: AppendMainAnimations and GroupCompanions use it to
    // find the records and fill the field at 124.
    const std::int32_t sequences = image.Append(desc.sequences.size() * kSequenceBytes);
    image.I32(kHeaderSequenceCount, Count(desc.sequences.size()));
    image.I32(kHeaderSequences, sequences);
    for (std::size_t i = 0; i < desc.sequences.size(); ++i) {
        const SequenceDesc& s = desc.sequences[i];
        const std::int32_t record = sequences + Count(i) * kSequenceBytes;
        image.Text(record, s.label, 32);
        image.F32(record + 32, s.fps);
        image.I32(record + 56, s.frameCount);
        image.I32(record + 68, s.motionType);
        image.I32(record + 72, s.motionBone);
        // The number of blends tells how many offset tables AppendSequenceAnim lays down for this
        // sequence.
        image.I32(record + 120, Count(s.blends.size()));
        // Each pair has its two axes 4 bytes apart: types at 128 and 132, starts at 136 and 140,
        // ends at 144 and 148.
        for (int axis = 0; axis < 2; ++axis) {
            image.I32(record + 128 + axis * 4, s.blendType[axis]);
            image.F32(record + 136 + axis * 4, s.blendStart[axis]);
            image.F32(record + 144 + axis * 4, s.blendEnd[axis]);
        }
        image.I32(record + 156, s.group);
    }
    return sequences;
}

// The sequence-group records, then group 0's animation data: every main-file sequence's
// blends, addressed from the data's start. Returns the group count the records hold.
std::int32_t AppendMainAnimations(Image& image, const ModelDesc& desc, std::int32_t sequences) {
    // Clamped for sizing the table, as a negative count would become a huge size in the cast
    // below.
    const std::int32_t groupCount = std::max(desc.sequenceGroupCount, 0);
    const std::int32_t groups = image.Append(static_cast<std::size_t>(groupCount) * kGroupBytes);
    image.I32(kHeaderGroupCount, desc.sequenceGroupCount);
    image.I32(kHeaderGroups, groups);
    // The animation data begins right behind the group table, and this position is the base for
    // the sequence offsets below. Group 0's record stores it, so the two numbers add up to the
    // place in the file: with the base at 1000, a sequence whose tables start at 1240 stores 240.
    const std::int32_t groupData = image.Size();
    if (groupCount > 0) {
        image.I32(groups + 100, groupData);
    }
    const std::int32_t boneCount = Count(desc.bones.size());
    for (std::size_t i = 0; i < desc.sequences.size(); ++i) {
        const SequenceDesc& s = desc.sequences[i];
        const std::int32_t record = sequences + Count(i) * kSequenceBytes;
        // Sequences of group 0, and those with a negative group, have their data in the main file.
        // GroupCompanions skips by the same test, so a sequence is written in one place only.
        if (s.group <= 0) {
            image.I32(record + 124, AppendSequenceAnim(image, s, boneCount) - groupData);
        }
    }
    return groupCount;
}

// Sequence-group companions: a zeroed header, then the data, addressed from byte 0. Group 0
// is the main file and stays empty here; every group up to the highest one used has a file.
std::vector<Bytes> GroupCompanions(Image& image, const ModelDesc& desc, std::int32_t sequences,
                                   std::int32_t groupCount) {
    // At least one entry, so that index 0 stands for the main file even when no groups are
    // declared.
    std::vector<Image> companions(static_cast<std::size_t>(std::max(groupCount, 1)));
    const std::int32_t boneCount = Count(desc.bones.size());
    for (std::size_t i = 0; i < desc.sequences.size(); ++i) {
        const SequenceDesc& s = desc.sequences[i];
        if (s.group <= 0) {
            continue;
        }
        const std::size_t g = static_cast<std::size_t>(s.group);
        // A sequence may name a group beyond the declared count. With 2 groups declared and a
        // sequence in group 4 the list grows to 5 entries.
        if (g >= companions.size()) {
            companions.resize(g + 1);
        }
        // The header goes in just before a group's first data, so that offsets count from the
        // start of the companion: its first sequence gets 244, the size of the header.
        if (companions[g].bytes.empty()) {
            companions[g].Append(kHeaderBytes);
        }
        const std::int32_t record = sequences + Count(i) * kSequenceBytes;
        // The data go into the companion, but the offset goes into the sequence's record in the
        // main file, so image has to be the one that AppendSequences filled.
        image.I32(record + 124, AppendSequenceAnim(companions[g], s, boneCount));
    }
    std::vector<Bytes> groups(companions.size());
    for (std::size_t g = 1; g < companions.size(); ++g) {
        // A group without any sequence data still gets its file, consisting of the zeroed header
        // alone.
        if (companions[g].bytes.empty()) {
            companions[g].Append(kHeaderBytes);
        }
        groups[g] = std::move(companions[g].bytes);
    }
    return groups;
}

// The textures in the main file, or in a texture companion of their own (then the main
// file's texture count and offset are zero); returns the companion, empty for none.
Bytes PlaceTextures(Image& image, const ModelDesc& desc) {
    if (!desc.texturesInCompanion) {
        AppendTextures(image, desc);
        return {};
    }
    // The companion has a header of the same size as the main file's, since AppendTextures writes
    // its counts and offsets at the same header positions whichever image it is given.
    Image textures;
    textures.Append(kHeaderBytes);
    textures.Text(kHeaderName, desc.name, 64);
    AppendTextures(textures, desc);
    // The main file's skin fields are zero as well, because AppendTextures has worked on the
    // companion only.
    image.I32(kHeaderTextureCount, 0);
    image.I32(kHeaderTextures, 0);
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(textures.bytes);
}

} // namespace

ModelFiles WriteModel(const ModelDesc& desc) {
    Image image;
    // Has to be the first block, as the kHeader offsets are used as positions from byte 0.
    image.Append(kHeaderBytes);
    image.Text(kHeaderName, desc.name, 64);
    AppendBones(image, desc);
    AppendControllers(image, desc);
    const std::int32_t sequences = AppendSequences(image, desc);
    const std::int32_t groupCount = AppendMainAnimations(image, desc, sequences);
    ModelFiles files;
    // Needs the sequence records in the image but adds no bytes to it; it only fills in their
    // animation offsets.
    files.groups = GroupCompanions(image, desc, sequences, groupCount);
    AppendBodyParts(image, desc);
    files.textures = PlaceTextures(image, desc);
    // Comes last, since the image is empty after the move and all patches have to be in place by
    // then.
    files.main = std::move(image.bytes);
    return files;
}

// Finds the tables by following the same header fields and record offsets that the writer filled.
// Nothing is checked against the size, so main has to be a complete main file as WriteModel
// returns it.
ModelLayout LayoutOf(const Bytes& main) {
    const auto at = [&main](std::int32_t offset) {
        // Copies the four bytes out instead of casting the pointer, which works at any alignment.
        std::int32_t v;
        std::memcpy(&v, main.data() + offset, sizeof v);
        return v;
    };
    ModelLayout layout;
    layout.bones = at(kHeaderBones);
    layout.controllers = at(kHeaderControllers);
    layout.sequences = at(kHeaderSequences);
    layout.sequenceGroups = at(kHeaderGroups);
    layout.bodyParts = at(kHeaderBodyParts);
    // Both this and the skin offset are 0 when the textures went into a companion.
    layout.textures = at(kHeaderTextures);
    layout.skins = at(kHeaderSkins);
    // Lists the sub-models of all body parts in file order, the order in which AppendBodyParts
    // collected them. With a table at 5000, the third sub-model is at 5000 + 2 x 112 = 5224.
    for (std::int32_t p = 0; p < at(kHeaderBodyPartCount); ++p) {
        const std::int32_t part = layout.bodyParts + p * kBodyPartBytes;
        for (std::int32_t s = 0; s < at(part + 64); ++s) {
            layout.subModels.push_back(at(part + 72) + s * kSubModelBytes);
        }
    }
    // The meshes follow in the order of the sub-models just listed, so the index of a mesh here
    // runs through the whole model and does not restart with each sub-model.
    for (std::int32_t sub : layout.subModels) {
        for (std::int32_t m = 0; m < at(sub + 72); ++m) {
            layout.meshes.push_back(at(sub + 76) + m * kMeshBytes);
        }
    }
    return layout;
}

} // namespace modelwriter
