#pragma once
// A map of where the records of a model-path fuzz input lie: the PACK archive's header and
// directory, and in each model image its tables, records and fields, its animation value
// streams and its triangle command streams. The map follows the offsets the way the formats
// lay them out; it reads only inside the input and holds every count it follows to a bound,
// so that a damaged input maps quickly. It does not judge: a field that points outside its
// image is still on the map, a table that lies outside it is left off.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzmap {

// What a field means, which decides the values an attacker tries in it.
enum class FieldKind : std::uint8_t {
    // archive
    PakDirectoryOffset, // int32
    PakDirectoryLength, // uint32, a multiple of 64
    PakEntryOffset,     // int32
    PakEntryLength,     // uint32
    PakEntryName,       // 56 bytes of text
    // counts and offsets of tables (header fields and those inside records)
    TableCount,         // int32; `table` is the table it counts, `limit` its fixed capacity or -1
    TableOffset,        // int32 from the image's first byte; `table` is the table it locates
    GroupDataOffset,    // int32: group 0's animation data in the main file
    SkinReferenceCount, // int32: entries in a row of the skin table
    SkinFamilyCount,    // int32: rows of the skin table
    // bones and controllers
    BoneParent,          // int32; `limit` is the bone's own index
    ControllerReference, // int32, -1 or below `limit`
    Float,               // float32
    TypeBits,            // int32: controller type or blend axis type
    ControllerSlot,      // int32: 0..3 settings, 4 the mouth
    // sequences and animation
    FrameCount,    // int32
    MotionType,    // int32 bits
    BoneIndex,     // int32 below `limit`
    BlendCount,    // int32
    AnimOffset,    // int32: a sequence's offset of its first BoneAnimOffsets
    GroupIndex,    // int32 below `limit`
    ChannelOffset, // uint16 from the first byte of its 12-byte record
    RunHeader,     // two uint8: stored values S, frames covered N
    AnimValue,     // int16
    // body parts, sub-models, meshes, geometry
    BodyPartBase,    // int32
    VertexCount,     // int32, capacity in `limit`
    MeshNormalCount, // int32
    SkinReference,   // int32 below `limit`
    CommandOffset,   // int32 from the image's first byte
    CommandCount,    // int16: strip (> 0), fan (< 0) or end (0)
    CommandVertex,   // int16 below `limit`
    CommandNormal,   // int16 below `limit`
    TexCoord,        // int16
    BoneByte,        // uint8 below `limit`
    // textures and skins
    TextureFlags, // int32 bits
    TextureSide,  // int32
    PixelOffset,  // int32 from the image's first byte
    SkinEntry,    // int16 below `limit`
};

// Which table a record belongs to.
enum class TableKind : std::uint8_t {
    PakDirectory,
    Bone,
    Controller,
    Sequence,
    SequenceGroup,
    Texture,
    SkinRow,
    BodyPart,
    SubModel,
    Mesh,
    AnimRecords, // one sequence's BoneAnimOffsets, blends x bones
    Vertex,
    VertexBone,
    Normal,
    NormalBone,
};

inline constexpr int kTableKinds = int(TableKind::NormalBone) + 1;

// One model image inside the input: the whole input, or one archive member.
struct Image {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::int32_t entry = -1; // directory entry, -1 for a bare file
    enum class Role : std::uint8_t { Main, Textures, Group, Other } role = Role::Other;
    std::int32_t group = 0; // for a group companion
};

struct Field {
    std::uint32_t at = 0; // position in the input
    FieldKind kind = FieldKind::Float;
    std::int32_t image = -1;  // -1 for archive fields
    std::int32_t limit = -1;  // see FieldKind
    std::int32_t table = -1;  // for TableCount and TableOffset: index into Map::tables
    std::int32_t record = -1; // position of the record holding the field, or -1 for the header
};

struct Table {
    TableKind kind = TableKind::Bone;
    std::int32_t image = -1; // -1 for the directory
    std::uint32_t start = 0; // position in the input of record 0
    std::uint32_t recordSize = 0;
    std::int32_t count = 0;  // records that lie inside the image (the stated count may be more)
    std::int32_t stated = 0; // the count the file states
    std::int32_t countField = -1;  // position of its count field, or -1 when implied
    std::int32_t offsetField = -1; // position of its offset field, or -1
    std::int32_t owner = -1;       // for sub-model and mesh tables: index of their owner record's
                             // table (body part, sub-model); for vertex tables the sub-model's
};

// An animation value stream or a triangle command stream, as far as the format reaches.
struct Stream {
    bool animation = true;
    std::int32_t image = -1;
    std::uint32_t start = 0; // position in the input
    std::uint32_t end = 0;   // one past the last cell walked
    std::int32_t frames = 0; // animation: the frames it was walked for
};

struct Map {
    bool archive = false;
    std::uint32_t directoryStart = 0;
    std::int32_t entryCount = 0; // entries that lie inside the input
    std::vector<Image> images;
    std::vector<Table> tables;
    std::vector<Field> fields;
    std::vector<Stream> streams;

    // The image that holds a position, or -1.
    std::int32_t ImageAt(std::uint32_t at) const;
    // The first table of a kind, or -1.
    std::int32_t FindTable(TableKind kind) const;
};

// The member name of the main file, as the model-path targets load it.
inline constexpr const char* kMainMember = "models/scientist.mdl";

Map MapInput(const std::uint8_t* data, std::size_t size);
// The same into a map whose storage is reused.
void MapInput(const std::uint8_t* data, std::size_t size, Map& map);

// Little-endian access inside the input; the caller keeps `at` + width inside it.
std::int32_t GetI32(const std::uint8_t* data, std::uint32_t at);
std::int16_t GetI16(const std::uint8_t* data, std::uint32_t at);
float GetF32(const std::uint8_t* data, std::uint32_t at);
void SetI32(std::uint8_t* data, std::uint32_t at, std::int32_t value);
void SetI16(std::uint8_t* data, std::uint32_t at, std::int16_t value);
void SetF32(std::uint8_t* data, std::uint32_t at, float value);

// The number of bytes a field occupies.
std::uint32_t FieldWidth(FieldKind kind);

} // namespace fuzzmap
