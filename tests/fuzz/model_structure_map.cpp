/*
 * Walks the bytes of a pak archive or a bare model file and records where its images, tables,
 * editable fields and streams lie, so that an edit can be aimed at them. MapInput empties the
 * caller's map and hands it to a Mapper, which lists the images first and then follows the first
 * main image from its header through textures, bones, controllers, sequences and body parts.
 * Offsets and counts from the file are bounded before they are followed, since the input may be
 * damaged. Recorded positions count from the input's first byte, while the offsets in a model's
 * header count from its image's first byte.
 */
#include "tests/fuzz/model_structure_map.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "model/model_file.h"
#include "model/model_instance.h"

namespace fuzzmap {

// The accessors copy through memcpy because a mutated offset may leave a value unaligned. They
// check no bounds: the caller has to know that the whole value lies inside the input.
std::int32_t GetI32(const std::uint8_t* data, std::uint32_t at) {
    std::int32_t v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}
std::int16_t GetI16(const std::uint8_t* data, std::uint32_t at) {
    std::int16_t v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}
float GetF32(const std::uint8_t* data, std::uint32_t at) {
    float v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}
void SetI32(std::uint8_t* data, std::uint32_t at, std::int32_t value) {
    std::memcpy(data + at, &value, sizeof value);
}
void SetI16(std::uint8_t* data, std::uint32_t at, std::int16_t value) {
    std::memcpy(data + at, &value, sizeof value);
}
void SetF32(std::uint8_t* data, std::uint32_t at, float value) {
    std::memcpy(data + at, &value, sizeof value);
}

// Bytes a field occupies from its position. Kinds without a case of their own count as 4 bytes, so
// a new narrower kind needs a case here or edits would run into its neighbour.
std::uint32_t FieldWidth(FieldKind kind) {
    switch (kind) {
    case FieldKind::PakEntryName:
        return 56;
    case FieldKind::ChannelOffset:
    case FieldKind::RunHeader:
    case FieldKind::AnimValue:
    case FieldKind::CommandCount:
    case FieldKind::CommandVertex:
    case FieldKind::CommandNormal:
    case FieldKind::TexCoord:
    case FieldKind::SkinEntry:
        return 2;
    case FieldKind::BoneByte:
        return 1;
    default:
        return 4;
    }
}

// Where archive members overlap, the image listed first wins. The length is compared after
// subtracting the start, so that start plus length is never formed and cannot wrap.
std::int32_t Map::ImageAt(std::uint32_t at) const {
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (at >= images[i].start && at - images[i].start < images[i].length) {
            return std::int32_t(i);
        }
    }
    return -1;
}

// Gives the first table of the kind in mapping order, or -1. For kinds that occur once per body
// part or sub-model, that is the one belonging to the first one mapped.
std::int32_t Map::FindTable(TableKind kind) const {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].kind == kind) {
            return std::int32_t(i);
        }
    }
    return -1;
}

namespace {

// Bounds that keep mapping a hostile input quick; beyond them the map is only incomplete.
constexpr std::int64_t kMaxRecords = 4096;
// Once this many fields are recorded, Add drops further ones silently; tables and streams are
// still added.
constexpr std::size_t kMaxFields = 1 << 17;
// Each run takes at least four bytes when the walk goes on, so this also bounds how far one stream
// is followed.
constexpr std::int32_t kMaxRunsWalked = 1024;
// Tested between commands and not between corners, so the last command may carry the total past
// it.
constexpr std::int32_t kMaxCornersWalked = 1 << 14;
// Caps the frame count taken from the file, which may be as large as an int32 allows.
constexpr std::int64_t kMaxFramesWalked = 1 << 16;
// Entries of a geometry table, and values of a stream, whose fields are mapped: the first ones
// and the last one. Their records and streams are mapped whole.
constexpr std::int32_t kMaxEntryFields = 256;

// Four bytes of magic, then the directory's offset at 4 and its length in bytes at 8.
constexpr std::uint32_t kPakHeaderSize = 12;
constexpr std::uint32_t kPakEntrySize = 64;
constexpr std::uint32_t kPakNameSize = 56;

// Compares a fixed-width name field with a name, ignoring ASCII case. The field needs no
// terminator: a name filling all 56 bytes ends at the field's edge. Comparing lengths first keeps
// a mere prefix from matching.
bool NameEquals(const std::uint8_t* field, const std::string& name) {
    std::size_t length = 0;
    while (length < kPakNameSize && field[length] != 0) {
        ++length;
    }
    if (length != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
        if (lower(field[i]) != lower(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// One walk over one input. The counts and positions read early serve as limits for records mapped
// later, and the sets of visited positions keep shared data from being mapped again, so an
// instance is meant for a single Run.
class Mapper {
public:
    Mapper(const std::uint8_t* data, std::size_t size, Map& map)
        : data_(data), size_(size), map_(map) {}

    // Without the magic the whole input becomes one main image at position 0 with no directory
    // entry (-1). An archive without a usable main member keeps its directory and companion images
    // in the map, but none of their contents.
    void Run() {
        if (size_ >= 4 && std::memcmp(data_, "PACK", 4) == 0) {
            MapArchive();
        } else {
            map_.images.push_back({0, std::uint32_t(size_), -1, Image::Role::Main, 0});
        }
        for (std::size_t i = 0; i < map_.images.size(); ++i) {
            if (map_.images[i].role == Image::Role::Main) {
                MapMain(std::int32_t(i));
                break;
            }
        }
    }

private:
    bool Room() const { return map_.fields.size() < kMaxFields; }

    // The limit is the bound the field's value is measured against, -1 where none is given; it may
    // come unchecked from the file. The table is an index into the map's tables, and the record is
    // the absolute position of the enclosing record.
    void Add(std::uint32_t at, FieldKind kind, std::int32_t image, std::int32_t limit = -1,
             std::int32_t table = -1, std::int32_t record = -1) {
        if (Room()) {
            map_.fields.push_back({at, kind, image, limit, table, record});
        }
    }

    // The reference points into the image vector. It stays valid during the walk because images
    // are added only before MapMain starts.
    const Image& ImageOf(std::int32_t image) const { return map_.images[std::size_t(image)]; }

    // Whether count records of size bytes at offset (from the image's first byte) lie inside.
    bool Inside(std::int32_t image, std::int64_t offset, std::int64_t count,
                std::int64_t size) const {
        // The sum is formed in 64 bits, so counts and offsets near the int32 limit cannot wrap
        // into range. Ending exactly at the image's end is allowed.
        return offset >= 0 && count >= 0 && offset + count * size <= ImageOf(image).length;
    }

    // Adds a table; its records are those that lie wholly inside the image, at most kMaxRecords.
    std::int32_t AddTable(TableKind kind, std::int32_t image, std::int64_t offset,
                          std::int32_t stated, std::uint32_t recordSize, std::int32_t countField,
                          std::int32_t offsetField, std::int32_t owner = -1) {
        // An offset equal to the image's length passes and gives an empty table; one beyond it
        // gives -1, which callers must handle. A zero record size would divide by zero below.
        if (offset < 0 || offset > ImageOf(image).length || recordSize == 0) {
            return -1;
        }
        // With 100 bytes left and records of 40, a stated count of 5 becomes 2. A negative count
        // becomes 0.
        std::int64_t count = stated < 0 ? 0 : stated;
        count = std::min<std::int64_t>(count, (ImageOf(image).length - offset) / recordSize);
        count = std::min(count, kMaxRecords);
        Table table;
        table.kind = kind;
        table.image = image;
        table.start = ImageOf(image).start + std::uint32_t(offset);
        table.recordSize = recordSize;
        table.count = std::int32_t(count);
        // Keeps the count as passed in, next to the clamped one, so that a reader can tell when
        // the two differ.
        table.stated = stated;
        table.countField = countField;
        table.offsetField = offsetField;
        table.owner = owner;
        map_.tables.push_back(table);
        // An index and not a pointer, since the next table added may move the vector's storage.
        return std::int32_t(map_.tables.size() - 1);
    }

    void MapArchive() {
        map_.archive = true;
        if (size_ < kPakHeaderSize) {
            return;
        }
        // Both fields are recorded before their values are judged, so a directory that points
        // nowhere can still be edited back into place.
        Add(4, FieldKind::PakDirectoryOffset, -1);
        Add(8, FieldKind::PakDirectoryLength, -1);
        const std::int64_t offset = GetI32(data_, 4);
        // Taken as unsigned: a length with the top bit set is a huge one and not a negative one,
        // and is cut to the input's size below.
        const std::int64_t length = std::uint32_t(GetI32(data_, 8));
        if (offset < 0 || offset > std::int64_t(size_)) {
            return;
        }
        // A length of 200 gives three entries and ignores the 8 bytes left over. The offset was
        // checked against the size, so the second quotient is not negative.
        std::int64_t entries = std::min<std::int64_t>(
            length / kPakEntrySize, (std::int64_t(size_) - offset) / kPakEntrySize);
        entries = std::min(entries, kMaxRecords);
        map_.directoryStart = std::uint32_t(offset);
        map_.entryCount = std::int32_t(entries);
        Table directory;
        directory.kind = TableKind::PakDirectory;
        directory.start = std::uint32_t(offset);
        directory.recordSize = kPakEntrySize;
        directory.count = std::int32_t(entries);
        directory.stated = std::int32_t(length / kPakEntrySize);
        // This count field holds a length in bytes, unlike the model tables' fields, which hold a
        // number of records. Whoever writes a new count there has to multiply by the entry size.
        directory.countField = 8;
        directory.offsetField = 4;
        map_.tables.push_back(directory);

        // The names the loader asks for, in the order it asks.
        const std::string main = kMainMember;
        // Drops the four characters of the extension, so that the companions' endings can be put
        // in its place.
        const std::string stem = main.substr(0, main.size() - 4);
        for (std::int32_t e = 0; e < entries; ++e) {
            const std::uint32_t at = std::uint32_t(offset) + kPakEntrySize * std::uint32_t(e);
            // The three fields of an entry share the entry's position as their record, which ties
            // them together for edits to a whole entry.
            Add(at, FieldKind::PakEntryName, -1, -1, -1, std::int32_t(at));
            Add(at + 56, FieldKind::PakEntryOffset, -1, -1, -1, std::int32_t(at));
            Add(at + 60, FieldKind::PakEntryLength, -1, -1, -1, std::int32_t(at));
        }
        // The first entry of each name is the one found, as in the lookup.
        auto find = [&](const std::string& name, Image::Role role, std::int32_t group) {
            // The search ends at the first matching name even if that entry's range is bad. A
            // later duplicate is not tried, since the lookup would not reach it either.
            for (std::int32_t e = 0; e < entries; ++e) {
                const std::uint32_t at = std::uint32_t(offset) + kPakEntrySize * std::uint32_t(e);
                if (!NameEquals(data_ + at, name)) {
                    continue;
                }
                const std::int64_t start = GetI32(data_, at + 56);
                const std::int64_t bytes = std::uint32_t(GetI32(data_, at + 60));
                // Member offsets count from the archive's first byte. The unsigned length is added
                // in 64 bits, so 4294967295 fails the test here and does not wrap.
                if (start >= 0 && start + bytes <= std::int64_t(size_)) {
                    map_.images.push_back(
                        {std::uint32_t(start), std::uint32_t(bytes), e, role, group});
                }
                return;
            }
        };
        // The main member is looked up first and therefore has index 0 when it is found.
        find(main, Image::Role::Main, 0);
        find(stem + "T.mdl", Image::Role::Textures, 0);
        // Group 0 lives in the main file, so the companions start at 1.
        for (int g = 1; g < kMaxSequenceGroups; ++g) {
            char suffix[16];
            // Two digits with a leading zero: group 1 gives 01.mdl and group 12 gives 12.mdl.
            std::snprintf(suffix, sizeof suffix, "%02d.mdl", g);
            find(stem + suffix, Image::Role::Group, g);
        }
    }

    // Reads without a check, so HasHeader must have accepted the image first.
    std::int32_t HeaderI32(std::int32_t image, std::int32_t field) const {
        return GetI32(data_, ImageOf(image).start + std::uint32_t(field));
    }

    // Accepts -1 for an absent image, which lets the caller pass an unresolved texture image
    // directly. Only the length is judged, not the contents.
    bool HasHeader(std::int32_t image) const {
        return image >= 0 && ImageOf(image).length >= std::uint32_t(mdl::kHeaderFieldsEnd);
    }

    // A header table: its count and offset fields, and the table where they place it.
    std::int32_t HeaderTable(std::int32_t image, TableKind kind, std::int32_t countField,
                             std::int32_t offsetField, std::uint32_t recordSize,
                             std::int32_t capacity) {
        const std::uint32_t base = ImageOf(image).start;
        // The table comes first because the two fields carry its index. If the offset lies outside
        // the image the index is -1 and the fields are recorded all the same.
        const std::int32_t table =
            AddTable(kind, image, HeaderI32(image, offsetField), HeaderI32(image, countField),
                     recordSize, std::int32_t(base) + countField, std::int32_t(base) + offsetField);
        Add(base + std::uint32_t(countField), FieldKind::TableCount, image, capacity, table);
        Add(base + std::uint32_t(offsetField), FieldKind::TableOffset, image, -1, table);
        return table;
    }

    // Order matters here. The stated counts are read before the records they limit, and the
    // textures are mapped before the body parts, whose meshes need the skin reference count. The
    // main header's fields go in ahead of its records, so large tables cannot use up the field
    // limit before them.
    void MapMain(std::int32_t main) {
        if (!HasHeader(main)) {
            return;
        }
        const std::uint32_t base = ImageOf(main).start;
        // These are the counts as the file states them, possibly negative or huge. They serve as
        // limits for fields, and whoever computes a size from them has to check it.
        bones_ = HeaderI32(main, mdl::kBoneCount);
        controllers_ = HeaderI32(main, mdl::kControllerCount);
        groups_ = HeaderI32(main, mdl::kSequenceGroupCount);
        const std::int32_t boneTable = HeaderTable(main, TableKind::Bone, mdl::kBoneCount,
                                                   mdl::kBoneOffset, mdl::kBoneSize, kMaxBones);
        const std::int32_t controllerTable =
            HeaderTable(main, TableKind::Controller, mdl::kControllerCount, mdl::kControllerOffset,
                        mdl::kControllerSize, kMaxBoneControllers);
        const std::int32_t sequenceTable =
            HeaderTable(main, TableKind::Sequence, mdl::kSequenceCount, mdl::kSequenceOffset,
                        mdl::kSequenceSize, -1);
        Add(base + mdl::kSequenceGroupCount, FieldKind::TableCount, main, kMaxSequenceGroups);
        const std::int32_t groupOffset = HeaderI32(main, mdl::kSequenceGroupOffset);
        Add(base + mdl::kSequenceGroupOffset, FieldKind::TableOffset, main);
        // Only the first group record is looked at, and only up to the end of its data offset
        // field. If that does not fit, groupData_ stays 0 and sequences of group 0 get no
        // animation mapped.
        if (Inside(main, groupOffset, 1, mdl::kSequenceGroupDataOffset + 4)) {
            groupData_ = base + std::uint32_t(groupOffset) + mdl::kSequenceGroupDataOffset;
            Add(groupData_, FieldKind::GroupDataOffset, main);
        }
        const std::int32_t bodyPartTable =
            HeaderTable(main, TableKind::BodyPart, mdl::kBodyPartCount, mdl::kBodyPartOffset,
                        mdl::kBodyPartSize, -1);

        // The texture image: the main file's own when its count is not 0, else the companion.
        textures_ = main;
        // A count of 0 means the textures are elsewhere; without a companion the index stays -1
        // and no textures or skins are mapped.
        if (HeaderI32(main, mdl::kTextureCount) == 0) {
            textures_ = -1;
            for (std::size_t i = 0; i < map_.images.size(); ++i) {
                if (map_.images[i].role == Image::Role::Textures) {
                    textures_ = std::int32_t(i);
                }
            }
        }
        if (HasHeader(textures_)) {
            // Also sets skinReferences_, which otherwise stays 0 and becomes the limit of the
            // meshes' skin references.
            MapTextures(textures_);
        }

        MapBones(boneTable);
        MapControllers(controllerTable);
        MapSequences(main, sequenceTable);
        MapBodyParts(main, bodyPartTable);
    }

    // Calls visit(position, index, image) for each record of a table that lies inside its image.
    template <typename Visit> void EachRecord(std::int32_t index, Visit visit) {
        // Failed tables arrive here as -1 and are passed over, so callers need no test of their
        // own.
        if (index < 0) {
            return;
        }
        // A copy and not a reference: visit may add tables, and the vector's storage may then move
        // during the loop.
        const Table table = map_.tables[std::size_t(index)];
        for (std::int32_t i = 0; i < table.count; ++i) {
            visit(table.start + table.recordSize * std::uint32_t(i), i, table.image);
        }
    }

    // Adds count floats lying side by side. The caller vouches that they are inside the image.
    void Floats(std::uint32_t at, int count, std::int32_t image, std::int32_t record) {
        for (int i = 0; i < count; ++i) {
            Add(at + 4 * std::uint32_t(i), FieldKind::Float, image, -1, -1, record);
        }
    }

    void MapBones(std::int32_t index) {
        EachRecord(index, [&](std::uint32_t at, std::int32_t i, std::int32_t image) {
            const auto record = std::int32_t(at);
            // The limit is the bone's own index: for bone 3, a parent of 3 or more would name the
            // bone itself or a later one.
            Add(at + mdl::kBoneParent, FieldKind::BoneParent, image, i, -1, record);
            // Six channels, three of position and three of rotation, each with its own controller
            // reference, default and scale.
            for (int c = 0; c < 6; ++c) {
                Add(at + mdl::kBoneControllers + 4 * std::uint32_t(c),
                    FieldKind::ControllerReference, image, controllers_, -1, record);
            }
            Floats(at + mdl::kBoneDefaults, 6, image, record);
            Floats(at + mdl::kBoneScales, 6, image, record);
        });
    }

    void MapControllers(std::int32_t index) {
        EachRecord(index, [&](std::uint32_t at, std::int32_t, std::int32_t image) {
            const auto record = std::int32_t(at);
            Add(at + mdl::kControllerType, FieldKind::TypeBits, image, -1, -1, record);
            Floats(at + mdl::kControllerStart, 2, image, record);
            Add(at + mdl::kControllerSlot, FieldKind::ControllerSlot, image, -1, -1, record);
        });
    }

    // Gives -1 when the group has no usable member, which is also the case for a bare model file.
    std::int32_t GroupImage(std::int32_t group) const {
        for (std::size_t i = 0; i < map_.images.size(); ++i) {
            if (map_.images[i].role == Image::Role::Group && map_.images[i].group == group) {
                return std::int32_t(i);
            }
        }
        return -1;
    }

    // Records each sequence's fields, then works out where its animation lies. The table is in the
    // main image, but the animation may be in a group's companion.
    void MapSequences(std::int32_t main, std::int32_t index) {
        EachRecord(index, [&](std::uint32_t at, std::int32_t, std::int32_t) {
            const auto record = std::int32_t(at);
            Add(at + mdl::kSequenceFps, FieldKind::Float, main, -1, -1, record);
            Add(at + mdl::kSequenceFrameCount, FieldKind::FrameCount, main, -1, -1, record);
            Add(at + mdl::kSequenceMotionType, FieldKind::MotionType, main, -1, -1, record);
            Add(at + mdl::kSequenceMotionBone, FieldKind::BoneIndex, main, bones_, -1, record);
            Add(at + mdl::kSequenceBlendCount, FieldKind::BlendCount, main, -1, -1, record);
            Add(at + mdl::kSequenceAnimOffset, FieldKind::AnimOffset, main, -1, -1, record);
            for (int axis = 0; axis < 2; ++axis) {
                Add(at + mdl::kSequenceBlendType + 4 * std::uint32_t(axis), FieldKind::TypeBits,
                    main, -1, -1, record);
            }
            Floats(at + mdl::kSequenceBlendStart, 4, main, record);
            Add(at + mdl::kSequenceGroup, FieldKind::GroupIndex, main, groups_, -1, record);

            const std::int32_t frames = GetI32(data_, at + mdl::kSequenceFrameCount);
            const std::int32_t blendCount = GetI32(data_, at + mdl::kSequenceBlendCount);
            // Any count up to 1, negatives included, reads as one blend, 4 reads as four, and
            // everything else, such as 3 or 9, as two. This fixes how many sets of bone records
            // the block is taken to have.
            const std::int32_t blends = blendCount <= 1 ? 1 : blendCount == 4 ? 4 : 2;
            const std::int32_t group = GetI32(data_, at + mdl::kSequenceGroup);
            const std::int64_t animOffset = GetI32(data_, at + mdl::kSequenceAnimOffset);
            std::int32_t image = -1;
            std::int64_t location = 0;
            // For group 0 the block's offset from the main file's start is the first group
            // record's data offset plus the sequence's own: 1000 and 240 give 1240. The sum is
            // formed in 64 bits since both values come from the file.
            if (group == 0 && groupData_ != 0) {
                image = main;
                location = std::int64_t(GetI32(data_, groupData_)) + animOffset;
            } else if (group > 0) {
                // In a companion the sequence's offset counts from that file's first byte, with
                // nothing added. A negative group matches neither branch and leaves the animation
                // unmapped.
                image = GroupImage(group);
                location = animOffset;
            }
            if (image >= 0 && bones_ > 0) {
                MapAnimation(image, location, std::int64_t(blends) * bones_, frames, record);
            }
        });
    }

    void MapAnimation(std::int32_t image, std::int64_t location, std::int64_t records,
                      std::int32_t frames, std::int32_t sequence) {
        // The block is taken whole or not at all: one record too many for the image, or more than
        // kMaxRecords, maps nothing.
        if (!Inside(image, location, records, mdl::kAnimOffsetsSize) || records > kMaxRecords) {
            return;
        }
        const auto start = ImageOf(image).start + std::uint32_t(location);
        // The first sequence to reach the block also decides the frame count with which its
        // streams are walked.
        if (!animBlocks_.insert(start).second) {
            return; // sequences sharing one block map it once
        }
        // No single field states the number of records, as it is blends times bones, so the count
        // field is -1. The offset field is the one in the first sequence that uses the block.
        const std::int32_t table =
            AddTable(TableKind::AnimRecords, image, location, std::int32_t(records),
                     mdl::kAnimOffsetsSize, -1, sequence + mdl::kSequenceAnimOffset);
        (void)table;
        for (std::int64_t r = 0; r < records; ++r) {
            const std::uint32_t at = start + std::uint32_t(r) * mdl::kAnimOffsetsSize;
            for (int channel = 0; channel < 6; ++channel) {
                const std::uint32_t cell = at + 2 * std::uint32_t(channel);
                Add(cell, FieldKind::ChannelOffset, image, -1, -1, std::int32_t(at));
                // Read as unsigned, so a stream may start up to 65535 bytes after its record. The
                // offset counts from the record and not from the image, and 0 means the channel
                // has no stream.
                const std::uint16_t offset = std::uint16_t(GetI16(data_, cell));
                if (offset != 0) {
                    MapStream(image, at + offset, frames);
                }
            }
        }
    }

    // Walks a value stream over the sequence's frames as the format chains its runs.
    void MapStream(std::int32_t image, std::uint32_t start, std::int32_t frameCount) {
        // Channels may share a stream, which is then walked once. The same set serves command
        // streams, so a position taken by one sort is not walked again as the other.
        if (!streams_.insert(start).second) {
            return;
        }
        const Image& img = ImageOf(image);
        // A count of 0 or less is walked as one frame.
        const std::int64_t frames =
            std::min<std::int64_t>(frameCount > 1 ? frameCount : 1, kMaxFramesWalked);
        std::uint32_t run = start;
        std::int64_t covered = 0;
        Stream stream{true, image, start, start, frameCount};
        for (std::int32_t runs = 0; runs < kMaxRunsWalked; ++runs) {
            // A start outside the image fails here on the first pass and leaves a stream in the
            // map whose end equals its start.
            if (std::int64_t(run) + 2 > std::int64_t(img.start) + img.length) {
                break;
            }
            Add(run, FieldKind::RunHeader, image);
            // A run begins with two bytes: how many values are stored, and how many frames they
            // span. With 2 and 5, two 16-bit values follow and five frames are covered.
            const std::uint32_t stored = data_[run];
            const std::uint32_t span = data_[run + 1];
            stream.end = run + 2;
            // An empty run would add no progress or no data, and a run reaching past the image
            // cannot be read. The stream then ends just behind this header.
            if (stored == 0 || span == 0 ||
                std::int64_t(run) + 2 + 2 * stored > std::int64_t(img.start) + img.length) {
                break;
            }
            // The cap counts runs here, not values: the first 256 runs have their values recorded,
            // later ones only their header.
            for (std::uint32_t v = 0; v < stored && runs < kMaxEntryFields; ++v) {
                Add(run + 2 + 2 * v, FieldKind::AnimValue, image);
            }
            stream.end = run + 2 + 2 * stored;
            // With 10 frames and spans of 6 and 6, the walk ends after the second run at 12. Going
            // on would take whatever follows the stream for run headers.
            covered += span;
            if (covered >= frames) {
                break;
            }
            // Steps over the header and the stored values, each two bytes: a run with 2 values is
            // 6 bytes long.
            run += 2 * (stored + 1);
        }
        map_.streams.push_back(stream);
    }

    void MapBodyParts(std::int32_t main, std::int32_t index) {
        EachRecord(index, [&](std::uint32_t at, std::int32_t, std::int32_t) {
            const auto record = std::int32_t(at);
            Add(at + mdl::kBodyPartBase, FieldKind::BodyPartBase, main, -1, -1, record);
            const std::int32_t subModels = AddTable(
                TableKind::SubModel, main, GetI32(data_, at + mdl::kBodyPartModelOffset),
                GetI32(data_, at + mdl::kBodyPartModelCount), mdl::kSubModelSize,
                record + mdl::kBodyPartModelCount, record + mdl::kBodyPartModelOffset, index);
            // Recorded even when the table could not be placed, with -1 as its index, so that the
            // bad offset or count stays editable.
            Add(at + mdl::kBodyPartModelCount, FieldKind::TableCount, main, -1, subModels, record);
            Add(at + mdl::kBodyPartModelOffset, FieldKind::TableOffset, main, -1, subModels,
                record);
            // Body parts may point at the same sub-models. Each gets its own table entry with its
            // own fields, but the records behind it are mapped once.
            if (subModels < 0 ||
                !subModelTables_.insert(map_.tables[std::size_t(subModels)].start).second) {
                return;
            }
            // Copied because mapping a sub-model adds tables while this loop runs.
            const Table models = map_.tables[std::size_t(subModels)];
            for (std::int32_t s = 0; s < models.count; ++s) {
                MapSubModel(main, models.start + models.recordSize * std::uint32_t(s), subModels);
            }
        });
    }

    // A geometry table of a sub-model: count entries of size bytes at the record's offset field.
    std::int32_t Geometry(std::int32_t main, TableKind kind, std::uint32_t record,
                          std::int32_t offsetField, std::int64_t count, std::uint32_t size,
                          std::int32_t countField, std::int32_t owner) {
        // The count is capped at INT32_MAX because a sum over many meshes may exceed what the
        // table's stated count can hold.
        const std::int32_t table =
            AddTable(kind, main, GetI32(data_, record + std::uint32_t(offsetField)),
                     std::int32_t(std::min<std::int64_t>(count, INT32_MAX)), size, countField,
                     std::int32_t(record) + offsetField, owner);
        Add(record + std::uint32_t(offsetField), FieldKind::TableOffset, main, -1, table,
            std::int32_t(record));
        return table;
    }

    void MapSubModel(std::int32_t main, std::uint32_t at, std::int32_t subModelTable) {
        // Checked per record as well as per table, since two tables with different starts can
        // still overlap in the same records.
        if (!subModels_.insert(at).second) {
            return;
        }
        const auto record = std::int32_t(at);
        const std::int32_t vertices = GetI32(data_, at + mdl::kSubModelVertexCount);
        const std::int32_t meshTable = AddTable(
            TableKind::Mesh, main, GetI32(data_, at + mdl::kSubModelMeshOffset),
            GetI32(data_, at + mdl::kSubModelMeshCount), mdl::kMeshSize,
            record + mdl::kSubModelMeshCount, record + mdl::kSubModelMeshOffset, subModelTable);
        Add(at + mdl::kSubModelMeshCount, FieldKind::TableCount, main, -1, meshTable, record);
        Add(at + mdl::kSubModelMeshOffset, FieldKind::TableOffset, main, -1, meshTable, record);
        Add(at + mdl::kSubModelVertexCount, FieldKind::VertexCount, main, kMaxVertices, -1, record);

        // The meshes' normals follow one another: the normal table is as long as their sum.
        std::int64_t normals = 0;
        if (meshTable >= 0) {
            const Table meshes = map_.tables[std::size_t(meshTable)];
            for (std::int32_t m = 0; m < meshes.count; ++m) {
                const std::int32_t n =
                    GetI32(data_, meshes.start + meshes.recordSize * std::uint32_t(m) +
                                      mdl::kMeshNormalCount);
                // Negative counts add nothing: 10, -3 and 5 give 15. The sum is 64-bit, as
                // thousands of meshes may each state a count near the int32 limit.
                normals += n > 0 ? n : 0;
            }
        }
        const std::int64_t v = vertices > 0 ? vertices : 0;
        // The vertex positions and the vertex bones share this one count field, so changing it
        // resizes both tables.
        const std::int32_t countField = record + mdl::kSubModelVertexCount;
        const std::int32_t vertexBones =
            Geometry(main, TableKind::VertexBone, at, mdl::kSubModelVertexBoneOffset, v, 1,
                     countField, meshTable);
        const std::int32_t vertexTable = Geometry(
            main, TableKind::Vertex, at, mdl::kSubModelVertexOffset, v, 12, countField, meshTable);
        const std::int32_t normalBones =
            Geometry(main, TableKind::NormalBone, at, mdl::kSubModelNormalBoneOffset, normals, 1,
                     -1, meshTable);
        const std::int32_t normalTable = Geometry(
            main, TableKind::Normal, at, mdl::kSubModelNormalOffset, normals, 12, -1, meshTable);
        // One byte per entry names the bone that moves the vertex or normal, with the model's
        // stated bone count as limit.
        for (const std::int32_t t : {vertexBones, normalBones}) {
            if (t >= 0) {
                const Table table = map_.tables[std::size_t(t)];
                for (std::int32_t i = 0; i < table.count; ++i) {
                    // In a table of 1000 entries this records 0 to 255 and 999, so the end of the
                    // table stays within reach of edits.
                    if (i < kMaxEntryFields || i == table.count - 1) {
                        Add(table.start + std::uint32_t(i), FieldKind::BoneByte, main, bones_);
                    }
                }
            }
        }
        // An entry is three floats, 12 bytes. They are given no enclosing record.
        for (const std::int32_t t : {vertexTable, normalTable}) {
            if (t >= 0) {
                const Table table = map_.tables[std::size_t(t)];
                for (std::int32_t i = 0; i < table.count; ++i) {
                    if (i < kMaxEntryFields || i == table.count - 1) {
                        Floats(table.start + 12 * std::uint32_t(i), 3, main, -1);
                    }
                }
            }
        }
        if (meshTable < 0) {
            return;
        }
        const Table meshes = map_.tables[std::size_t(meshTable)];
        for (std::int32_t m = 0; m < meshes.count; ++m) {
            const std::uint32_t mesh = meshes.start + meshes.recordSize * std::uint32_t(m);
            const auto meshRecord = std::int32_t(mesh);
            Add(mesh + mdl::kMeshCommandOffset, FieldKind::CommandOffset, main, -1, -1, meshRecord);
            // The limit comes from the image that holds the textures, which may be the companion
            // and not this file.
            Add(mesh + mdl::kMeshSkinReference, FieldKind::SkinReference, main, skinReferences_, -1,
                meshRecord);
            Add(mesh + mdl::kMeshNormalCount, FieldKind::MeshNormalCount, main, kMaxNormals, -1,
                meshRecord);
            // A corner's normal index is measured against the sum over the sub-model's meshes, not
            // against this mesh's own count.
            MapCommands(main, GetI32(data_, mesh + mdl::kMeshCommandOffset), vertices,
                        std::int32_t(std::min<std::int64_t>(normals, INT32_MAX)));
        }
    }

    // Walks a mesh's drawing commands up to the zero count that ends them, the image's end or the
    // corner cap. Offsets outside the image map nothing.
    void MapCommands(std::int32_t main, std::int64_t offset, std::int32_t vertices,
                     std::int32_t normals) {
        const Image& img = ImageOf(main);
        if (offset < 0 || offset >= img.length) {
            return;
        }
        const std::uint32_t start = img.start + std::uint32_t(offset);
        // A stream shared by several meshes keeps the vertex and normal limits of the mesh that
        // reached it first.
        if (!streams_.insert(start).second) {
            return;
        }
        const std::int64_t end = std::int64_t(img.start) + img.length;
        Stream stream{false, main, start, start, 0};
        std::uint32_t at = start;
        std::int32_t corners = 0;
        while (corners < kMaxCornersWalked && std::int64_t(at) + 2 <= end) {
            Add(at, FieldKind::CommandCount, main);
            // Signed: the magnitude is the number of corners that follow. It is widened to 32 bits
            // before being negated, so -32768 becomes 32768 without overflow.
            const std::int32_t count = GetI16(data_, at);
            at += 2;
            // The stream already includes the count cell, so the closing zero, or a count whose
            // corners do not fit, belongs to it.
            stream.end = at;
            if (count == 0) {
                break;
            }
            const std::int32_t n = count < 0 ? -count : count;
            if (std::int64_t(at) + 8 * std::int64_t(n) > end) {
                break; // the run reaches past the image
            }
            // A corner is four 16-bit cells: vertex index, normal index and two texture
            // coordinates. A command with 3 corners therefore takes 2 + 24 = 26 bytes.
            for (std::int32_t i = 0; i < n; ++i, at += 8) {
                Add(at, FieldKind::CommandVertex, main, vertices);
                Add(at + 2, FieldKind::CommandNormal, main, normals);
                Add(at + 4, FieldKind::TexCoord, main);
                Add(at + 6, FieldKind::TexCoord, main);
                ++corners;
            }
            stream.end = at;
        }
        map_.streams.push_back(stream);
    }

    void MapTextures(std::int32_t image) {
        const std::uint32_t base = ImageOf(image).start;
        const std::int32_t textures = HeaderI32(image, mdl::kTextureCount);
        // Kept in a member because the meshes, mapped later, use it as their limit.
        skinReferences_ = HeaderI32(image, mdl::kSkinReferenceCount);
        const std::int32_t textureTable = HeaderTable(image, TableKind::Texture, mdl::kTextureCount,
                                                      mdl::kTextureOffset, mdl::kTextureSize, -1);
        EachRecord(textureTable, [&](std::uint32_t at, std::int32_t, std::int32_t) {
            const auto record = std::int32_t(at);
            Add(at + mdl::kTextureFlags, FieldKind::TextureFlags, image, -1, -1, record);
            Add(at + mdl::kTextureWidth, FieldKind::TextureSide, image, -1, -1, record);
            Add(at + mdl::kTextureHeight, FieldKind::TextureSide, image, -1, -1, record);
            // The pixels themselves get no table; only the offset that leads to them is recorded.
            Add(at + mdl::kTexturePixels, FieldKind::PixelOffset, image, -1, -1, record);
        });
        Add(base + mdl::kSkinReferenceCount, FieldKind::SkinReferenceCount, image);
        Add(base + mdl::kSkinFamilyCount, FieldKind::SkinFamilyCount, image);
        const std::int32_t families = HeaderI32(image, mdl::kSkinFamilyCount);
        // A skin row holds one 16-bit texture index per reference, so 3 references make rows of 6
        // bytes. Doubling in 64 bits keeps a huge count from overflowing.
        const std::int64_t rowBytes = 2 * std::int64_t(skinReferences_ > 0 ? skinReferences_ : 0);
        // With no references a row would have no size, so neither the skin table nor its offset
        // field is recorded.
        if (rowBytes > 0 && rowBytes <= INT32_MAX) {
            // A family count below 1 is taken as one row, so the table's stated count is then 1
            // and not the file's value.
            const std::int32_t skins = AddTable(
                TableKind::SkinRow, image, HeaderI32(image, mdl::kSkinOffset),
                families > 1 ? families : 1, std::uint32_t(rowBytes),
                std::int32_t(base) + mdl::kSkinFamilyCount, std::int32_t(base) + mdl::kSkinOffset);
            Add(base + mdl::kSkinOffset, FieldKind::TableOffset, image, -1, skins);
            if (skins >= 0) {
                const Table table = map_.tables[std::size_t(skins)];
                // Rows times references can be far beyond int32, so the product is formed in 64
                // bits before it is capped.
                const std::int64_t entries = std::min<std::int64_t>(
                    std::int64_t(table.count) * skinReferences_, kMaxRecords);
                for (std::int64_t e = 0; e < entries; ++e) {
                    Add(table.start + 2 * std::uint32_t(e), FieldKind::SkinEntry, image, textures);
                }
            }
        }
    }

    // Borrowed like the map below: both must outlive the mapper.
    const std::uint8_t* data_;
    std::size_t size_;
    Map& map_;
    std::int32_t bones_ = 0;
    std::int32_t controllers_ = 0;
    std::int32_t groups_ = 0;
    // Index of the image that holds the textures: the main file, its companion, or -1 when neither
    // does.
    std::int32_t textures_ = -1;
    std::int32_t skinReferences_ = 0;
    // Absolute position of the first group record's data offset field; 0 means it was not found.
    std::uint32_t groupData_ = 0;
    // Absolute start positions already mapped, one set per sort of data. They bound the work when
    // many records point at the same place.
    std::unordered_set<std::uint32_t> animBlocks_;
    std::unordered_set<std::uint32_t> streams_;
    std::unordered_set<std::uint32_t> subModelTables_;
    std::unordered_set<std::uint32_t> subModels_;
};

} // namespace

// Fills a map the caller owns, so that its vectors' storage can be used again from one input to
// the next.
void MapInput(const std::uint8_t* data, std::size_t size, Map& map) {
    map.archive = false;
    map.directoryStart = 0;
    map.entryCount = 0;
    map.images.clear();
    map.tables.clear();
    map.fields.clear();
    map.streams.clear();
    // At most 2147483647 bytes, so that positions fit the int32 records and adding a small field
    // offset cannot wrap. A larger input gives an empty map.
    if (size <= UINT32_MAX / 2) {
        Mapper(data, size, map).Run();
    }
}

// For callers that map once and have no storage to reuse.
Map MapInput(const std::uint8_t* data, std::size_t size) {
    Map map;
    MapInput(data, size, map);
    return map;
}

} // namespace fuzzmap
