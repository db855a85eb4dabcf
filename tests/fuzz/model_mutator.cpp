/*
 * Mutates model files and archives for a fuzzer by their structure. Mutate and CrossOver set an
 * Editor over the caller's buffer; the Editor maps the input's fields, tables, images and streams
 * through fuzzmap, then edits at randomly picked places. The map holds byte positions, so an edit
 * that moves bytes must be followed by Remap before the map is used again. breakPercent sets how
 * often an edit aims to make the file inconsistent, and bytePercent how often Mutate hands the
 * input to the plain byte mutator instead. The Editor's choices all follow from its seed.
 */
#include "tests/fuzz/model_mutator.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "model/model_check.h"
#include "model/model_file.h"
#include "model/model_instance.h"
#include "tests/fuzz/model_structure_map.h"

namespace fuzzmut {
namespace {

using fuzzmap::FieldKind;
using fuzzmap::GetI16;
using fuzzmap::GetI32;
using fuzzmap::Image;
using fuzzmap::Map;
using fuzzmap::SetF32;
using fuzzmap::SetI16;
using fuzzmap::SetI32;
using fuzzmap::Stream;
using fuzzmap::Table;
using fuzzmap::TableKind;

// An archive directory entry: 56 bytes of name, then the offset at byte 56 and the length at byte
// 60.
constexpr std::uint32_t kPakEntrySize = 64;
// The 32-bit value of a sum that may wrap, as a file's field would hold it.
std::int32_t Wrap(std::int64_t value) {
    // Going through unsigned types avoids signed overflow: INT_MAX + 1, summed in 64 bits, comes
    // out as INT_MIN.
    return std::int32_t(std::uint32_t(std::uint64_t(value)));
}

// memmove that also takes an empty range from a null pointer.
void MoveBytes(void* to, const void* from, std::size_t bytes) {
    // memmove must not be given a null pointer even for zero bytes, and an empty vector's data()
    // may be null.
    if (bytes != 0) {
        std::memmove(to, from, bytes);
    }
}

// Floats that the load-time check lets through, and floats it must refuse.
constexpr float kSaneLimit = 1.0e6f;

// Edits one input in a buffer of fixed capacity, re-mapping it after every edit that moves
// bytes.
class Editor {
public:
    // The map's storage is the caller's, so that it is reused from one call to the next.
    Editor(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed,
           const Options& options, Map& map)
        : data_(data), size_(size), maxSize_(maxSize), rng_(seed), options_(options), map_(map) {
        // The map is valid as soon as the Editor exists. The buffer behind data must have room for
        // maxSize bytes, not just size, because edits grow the input in place.
        Remap();
    }

    std::size_t size() const { return size_; }
    const Map& map() const { return map_; }
    void Remap() { fuzzmap::MapInput(data_, size_, map_); }

    // A uniform draw from 0 to n - 1. For n = 0 it gives 0 without drawing, so a caller that
    // indexes with the result must rule out an empty list itself.
    std::uint32_t Below(std::uint64_t n) {
        return n == 0 ? 0
                      : std::uint32_t(std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_));
    }
    // The draw is 0 to 99, so 0 percent never succeeds and 100 percent always does.
    bool Percent(int p) { return int(Below(100)) < p; }
    // Every call is a new draw. An edit that needs one decision throughout has to store the
    // result, as Redirect and Capacity do.
    bool Breaking() { return Percent(options_.breakPercent); }
    // The list must not be empty. The result is a reference into the list, so with a temporary
    // vector it has to be copied within the same expression.
    template <typename T> const T& Pick(const std::vector<T>& items) {
        return items[Below(items.size())];
    }

    // One edit of the file's structure; false when the map offered nothing to edit.
    bool EditOnce() {
        // Of twenty equal draws, two redirect an offset, one each swaps, duplicates, cuts or fills
        // a table, and the other fourteen (70 percent) edit a single field. False also comes back
        // when the chosen edit found no candidate or no room, which is why Mutate tries again.
        if (map_.fields.empty()) {
            return false;
        }
        switch (Below(20)) {
        case 0:
        case 1:
            return Redirect();
        case 2:
            return SwapRecords();
        case 3:
            return DuplicateRecord();
        case 4:
            return CutRecord();
        case 5:
            return Capacity();
        default:
            return EditField(Pick(map_.fields));
        }
    }

    // --- moving bytes --------------------------------------------------------------------

    // Gives image `index` a new length by adding or removing bytes at its end; in an archive
    // the bytes after it move and the directory follows them. Added bytes are zero.
    bool ResizeImage(std::int32_t index, std::int64_t length) {
        // A copy of the entry, as its old start and length are needed all the way through. For an
        // image at 100 with 50 bytes and a new length of 60, delta is 10 and end is 150: the bytes
        // from 150 on move to 160, and 150 to 159 become zero.
        const Image image = map_.images[std::size_t(index)];
        const std::int64_t delta = length - std::int64_t(image.length);
        const std::int64_t end = std::int64_t(image.start) + image.length;
        // Besides the buffer's capacity, the size is held to INT32_MAX because the file's offsets
        // are signed 32-bit values.
        if (length < 0 || std::int64_t(size_) + delta > std::int64_t(maxSize_) ||
            std::int64_t(size_) + delta > INT32_MAX) {
            return false;
        }
        if (delta == 0) {
            return true;
        }
        const std::size_t tail = size_ - std::size_t(end);
        // The tail has to move before the new bytes are cleared, or the memset would wipe the
        // start of it. When shrinking, the tail slides down over the bytes cut off.
        MoveBytes(data_ + end + delta, data_ + end, tail);
        if (delta > 0) {
            std::memset(data_ + end, 0, std::size_t(delta));
        }
        size_ = std::size_t(std::int64_t(size_) + delta);
        if (map_.archive) {
            std::int64_t directory = GetI32(data_, 4);
            // The archive header keeps the directory's offset at byte 4 and its length in bytes at
            // byte 8. A directory ahead of the image's end does not move.
            if (directory >= end) {
                directory += delta;
                SetI32(data_, 4, std::int32_t(directory));
            }
            // A trailing part of an entry is not counted: a length of 200 gives 3 entries.
            const std::int64_t entries = std::uint32_t(GetI32(data_, 8)) / kPakEntrySize;
            for (std::int64_t e = 0; e < entries; ++e) {
                const std::int64_t at = directory + e * kPakEntrySize;
                // The directory may claim more than the input holds, so the walk stops at the
                // first entry that does not fit.
                if (at < 0 || at + kPakEntrySize > std::int64_t(size_)) {
                    break;
                }
                const std::int64_t offset = GetI32(data_, std::uint32_t(at + 56));
                const std::uint32_t bytes = std::uint32_t(GetI32(data_, std::uint32_t(at + 60)));
                // The second test matters for an empty image, where end equals start. Its own
                // entry, with offset equal to start, must not be shifted; it falls to the branch
                // below and gets its new length.
                if (offset >= end && offset > image.start) {
                    SetI32(data_, std::uint32_t(at + 56), std::int32_t(offset + delta));
                } else if (offset == image.start && bytes == image.length) {
                    // Entries sharing this exact start and length all follow the new length. An
                    // entry that names only part of the image keeps its own.
                    SetI32(data_, std::uint32_t(at + 60), std::int32_t(length));
                }
            }
        }
        return true; // the caller maps the input again once its edit is complete
    }

    // Appends bytes to the end of an image; their offset from the image's first byte, or -1.
    std::int64_t Append(std::int32_t index, std::vector<std::uint8_t> bytes) {
        // The image stays where it was; after a move its entry may no longer map (say, a second
        // entry that named the same bytes now names a part of them).
        const std::uint32_t start = map_.images[std::size_t(index)].start;
        const std::uint32_t length = map_.images[std::size_t(index)].length;
        if (!ResizeImage(index, std::int64_t(length) + std::int64_t(bytes.size()))) {
            return -1;
        }
        // The old length is also the offset of the first new byte, which is what callers store in
        // the file. The map is not refreshed here, so the caller calls Remap once it has patched
        // its fields.
        MoveBytes(data_ + start + length, bytes.data(), bytes.size());
        return length;
    }

    // There is no range check, so at and bytes must come from a mapped record. The copy is needed
    // wherever the source may be overwritten or moved before it is used.
    std::vector<std::uint8_t> Copy(std::uint32_t at, std::uint32_t bytes) const {
        return std::vector<std::uint8_t>(data_ + at, data_ + at + bytes);
    }

    // --- fields --------------------------------------------------------------------------

    std::int32_t I32(std::uint32_t at) const { return GetI32(data_, at); }
    // A field that ends beyond the current size is left alone: the write is dropped, and the input
    // never grows through it.
    void PutI32(std::uint32_t at, std::int32_t v) {
        if (at + 4 <= size_) {
            SetI32(data_, at, v);
        }
    }
    void PutI16(std::uint32_t at, std::int32_t v) {
        if (at + 2 <= size_) {
            SetI16(data_, at, std::int16_t(v));
        }
    }

    // An index below limit, or one just outside.
    std::int32_t IndexValue(std::int32_t limit, std::int32_t current, bool allowNone) {
        // limit is the first index outside, so a table of 5 gives 5 and 6 beside the extremes.
        // 0x7fff and 0x8000 straddle the signed 16-bit range; stored through PutI16, 0x8000 reads
        // back as -32768.
        if (Breaking()) {
            const std::int32_t bad[] = {
                limit, Wrap(std::int64_t(limit) + 1), -2, -1, INT_MAX, INT_MIN, 0x7fff, 0x8000};
            return bad[Below(std::size(bad))];
        }
        if (allowNone && Percent(25)) {
            return -1;
        }
        // With an empty table no index is valid, so the answer is -1 where that is allowed, and
        // otherwise the value already there.
        if (limit <= 0) {
            return allowNone ? -1 : current;
        }
        // For a limit of 5 this is 0, 4 or a draw from 0 to 4, so both ends come up more often
        // than in an even draw.
        const std::int32_t good[] = {0, limit - 1, std::int32_t(Below(std::uint32_t(limit)))};
        return good[Below(std::size(good))];
    }

    float FloatValue(float current) {
        if (Breaking()) {
            // These all lie outside kSaneLimit or are not finite. The nextafter values are the
            // very first floats beyond the limit on either side.
            const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 FLT_MAX,
                                 -FLT_MAX,
                                 std::nextafter(kSaneLimit, FLT_MAX),
                                 -std::nextafter(kSaneLimit, FLT_MAX),
                                 3.0e9f,
                                 1.0e30f};
            return bad[Below(std::size(bad))];
        }
        // Edge values within the limit: signed zeros, denormals, the limit and its neighbour.
        // Doubling happens only up to kSaneLimit / 2, so the result cannot pass the limit.
        const float good[] = {
            0.0f,
            -0.0f,
            1.0f,
            -1.0f,
            std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(),
            FLT_MIN / 2,
            FLT_MIN,
            kSaneLimit,
            -kSaneLimit,
            std::nextafter(kSaneLimit, 0.0f),
            3.14159265f,
            -6.28318531f,
            65536.0f,
            1.0e-20f,
            std::isfinite(current) && std::fabs(current) <= kSaneLimit / 2 ? current * 2 : 0.5f,
            std::isfinite(current) ? -current : 0.0f,
            std::isfinite(current) ? std::nextafter(current, FLT_MAX) : 1.0f};
        float value = good[Below(std::size(good))];
        // Negating or nudging a current value that is already too large would leave it too large:
        // 3.0e6 negated becomes 0 here.
        return std::fabs(value) <= kSaneLimit ? value : 0.0f;
    }

    std::int32_t TableCountValue(const fuzzmap::Field& field, std::int32_t current) {
        const std::int32_t capacity = field.limit;
        TableKind kind = TableKind::Bone;
        if (field.table >= 0) {
            kind = map_.tables[std::size_t(field.table)].kind;
        }
        // Sequence and sub-model tables keep at least one record in a consistent edit, and other
        // tables may go down to none. CutRecord follows the same rule.
        const std::int32_t least =
            field.table >= 0 && (kind == TableKind::Sequence || kind == TableKind::SubModel) ? 1
                                                                                             : 0;
        if (Breaking()) {
            std::vector<std::int32_t> bad = {
                Wrap(std::int64_t(current) + 1), -1, INT_MAX, INT_MIN, 0x10000, 0};
            // Without a positive capacity there is no edge to test. With 128 these add 127, 128
            // and 129.
            if (capacity > 0) {
                bad.insert(bad.end(), {Wrap(std::int64_t(capacity) - 1), capacity,
                                       Wrap(std::int64_t(capacity) + 1)});
            }
            return Pick(bad);
        }
        // The field is recognised by its place in the file header, that is, by its distance from
        // the image's first byte.
        const bool groupCount =
            field.image >= 0 &&
            field.at - map_.images[std::size_t(field.image)].start == mdl::kSequenceGroupCount;
        if (groupCount && current < capacity) {
            // The sequence-group count: missing companions are skipped, so any count up to the
            // capacity keeps the file whole.
            const std::int32_t good[] = {capacity, Wrap(std::int64_t(capacity) - 1),
                                         Wrap(std::int64_t(current) + 1)};
            return good[Below(std::size(good))];
        }
        // Strictly fewer records than now, so the remaining ones are all present: current 4 and
        // least 1 give 1, 2 or 3. At or below least the count stays as it is.
        return current > least ? std::int32_t(least + Below(std::uint32_t(current - least)))
                               : current;
    }

    // Writes a new value over one field without moving bytes, so the map is not refreshed and a
    // later edit of the same run still works from the earlier mapping. Offset kinds have no case
    // here and go on to Redirect.
    bool EditField(const fuzzmap::Field& field) {
        const std::uint32_t at = field.at;
        if (at + fuzzmap::FieldWidth(field.kind) > size_) {
            return false;
        }
        // The current value is read at the field's own width: one unsigned byte, a signed 16-bit
        // value, or 32 bits. Reading more would mix in the neighbouring field.
        const std::int32_t current = field.kind == FieldKind::BoneByte      ? data_[at]
                                     : fuzzmap::FieldWidth(field.kind) == 2 ? GetI16(data_, at)
                                                                            : I32(at);
        switch (field.kind) {
        case FieldKind::Float:
            SetF32(data_, at, FloatValue(fuzzmap::GetF32(data_, at)));
            return true;
        case FieldKind::TableCount:
            PutI32(at, TableCountValue(field, current));
            return true;
        case FieldKind::SkinReferenceCount:
        case FieldKind::SkinFamilyCount:
            // The consistent draw is 1 to current, so 3 can become 1, 2 or stay 3, but never 0.
            PutI32(at, Breaking() ? Pick(std::vector<std::int32_t>{Wrap(std::int64_t(current) + 1),
                                                                   -1, INT_MAX, 0x8000})
                                  : std::int32_t(current > 1 ? Below(std::uint32_t(current)) + 1
                                                             : current));
            return true;
        case FieldKind::BoneParent:
            // -1 is not among the breaking values because it is a legal parent, meaning none.
            // IndexValue makes its own Breaking() draw, so the second branch can give an index out
            // of range as well.
            PutI32(at, Breaking()
                           ? Pick(std::vector<std::int32_t>{
                                 field.limit, Wrap(std::int64_t(field.limit) + 1), -2, INT_MAX})
                           : IndexValue(field.limit, current, true));
            return true;
        case FieldKind::ControllerReference:
        case FieldKind::BoneIndex:
        case FieldKind::GroupIndex:
        case FieldKind::SkinReference:
            // Only a controller reference may be -1 for none; for the other three kinds the
            // consistent branch stays inside the table.
            PutI32(at,
                   IndexValue(field.limit, current, field.kind == FieldKind::ControllerReference));
            return true;
        case FieldKind::TypeBits: {
            // Good and odd values share one list here, so breakPercent has no influence on this
            // field. The slots below work the same way.
            const std::int32_t types[] = {mdl::kTypeTranslateX,
                                          mdl::kTypeTranslateY,
                                          mdl::kTypeTranslateZ,
                                          mdl::kTypeRotateX,
                                          mdl::kTypeRotateY,
                                          mdl::kTypeRotateZ,
                                          mdl::kTypeRotateZ | mdl::kTypeLoop,
                                          mdl::kTypeRotateX | mdl::kTypeLoop,
                                          mdl::kTypeLoop,
                                          mdl::kTypeMask,
                                          mdl::kTypeRotationMask,
                                          0,
                                          0xFFFF,
                                          -1};
            PutI32(at, types[Below(std::size(types))]);
            return true;
        }
        case FieldKind::ControllerSlot: {
            const std::int32_t slots[] = {0, 1, 2, 3, mdl::kMouthSlot, -1, 5, INT_MAX, INT_MIN};
            PutI32(at, slots[Below(std::size(slots))]);
            return true;
        }
        case FieldKind::FrameCount: {
            if (Breaking()) {
                const std::int32_t bad[] = {Wrap(std::int64_t(current) + 1),
                                            256,
                                            65536,
                                            kMaxFrameCount - 1,
                                            kMaxFrameCount,
                                            kMaxFrameCount + 1,
                                            INT_MAX};
                PutI32(at, bad[Below(std::size(bad))]);
            } else {
                // Fewer frames than the streams cover keep every stream long enough.
                const std::int32_t good[] = {
                    0,
                    1,
                    -1,
                    INT_MIN,
                    Wrap(std::int64_t(current) - 1),
                    current > 1 ? std::int32_t(Below(std::uint32_t(current))) : 0};
                PutI32(at, good[Below(std::size(good))]);
            }
            return true;
        }
        case FieldKind::MotionType:
            // The low three bits take any value from 0 to 7, and in one case of ten the sign bit
            // is set too, which makes the whole number negative.
            PutI32(at, std::int32_t(Below(8)) | (Percent(10) ? INT_MIN : 0));
            return true;
        case FieldKind::BlendCount: {
            if (Breaking()) {
                const std::int32_t bad[] = {Wrap(std::int64_t(current) + 1), 2, 4, 3, INT_MAX};
                PutI32(at, bad[Below(std::size(bad))]);
            } else {
                // Any count below or at the blends stored reads no more than are there.
                std::vector<std::int32_t> good = {1, 0, -1, INT_MIN};
                if (current >= 2) {
                    good.insert(good.end(), {2, 3, 5});
                }
                PutI32(at, Pick(good));
            }
            return true;
        }
        case FieldKind::RunHeader: {
            // A run header is two bytes: how many values are stored, then how many frames the run
            // spans. Work is done in int so that the steps of one can leave the byte range before
            // they are written back.
            std::int32_t stored = data_[at];
            std::int32_t span = data_[at + 1];
            if (Breaking()) {
                switch (Below(5)) {
                case 0:
                    ++stored;
                    break;
                case 1:
                    --stored;
                    break;
                case 2:
                    --span;
                    break;
                case 3:
                    stored = 0;
                    break;
                default:
                    span = 0;
                    break;
                }
            } else {
                // More frames per run keep the stream long enough; so does a stored count of
                // exactly the frames.
                const std::int32_t spans[] = {255, span + 1, stored, std::max(stored, 254)};
                span = spans[Below(std::size(spans))];
            }
            // The two bytes treat overflow differently. The stored count wraps, so 0 - 1 becomes
            // 255 and 255 + 1 becomes 0, while the span is clamped, so 256 stays at 255 and -1 at
            // 0.
            data_[at] = std::uint8_t(stored);
            data_[at + 1] = std::uint8_t(std::clamp(span, 0, 255));
            return true;
        }
        case FieldKind::AnimValue:
        case FieldKind::TexCoord: {
            // The 16-bit extremes and steps around the current value. Negating -32768 gives 32768,
            // which PutI16 stores as -32768 again.
            const std::int32_t values[] = {32767,
                                           -32768,
                                           0,
                                           1,
                                           -1,
                                           Wrap(-std::int64_t(current)),
                                           Wrap(std::int64_t(current) + 1),
                                           256,
                                           -256};
            PutI16(at, values[Below(std::size(values))]);
            return true;
        }
        case FieldKind::BodyPartBase: {
            // The list is built before the pick, so both Breaking() draws are made each time. 0
            // and -1 can come up only when their own draw succeeds; otherwise those places hold 1
            // and 3.
            const std::int32_t values[] = {
                1, 2, INT_MAX, INT_MAX / 2, 0x10000, Breaking() ? 0 : 1, Breaking() ? -1 : 3};
            PutI32(at, values[Below(std::size(values))]);
            return true;
        }
        case FieldKind::VertexCount:
        case FieldKind::MeshNormalCount: {
            if (Breaking()) {
                const std::int32_t bad[] = {Wrap(std::int64_t(current) + 1), field.limit,
                                            Wrap(std::int64_t(field.limit) + 1), -1, INT_MAX};
                PutI32(at, bad[Below(std::size(bad))]);
            } else {
                // One entry fewer, and never below zero, so the entries still counted are present
                // in the file.
                PutI32(at, current > 0 ? Wrap(std::int64_t(current) - 1) : 0);
            }
            return true;
        }
        case FieldKind::CommandCount: {
            if (Breaking()) {
                // The sign tells a strip from a fan. 1 - current flips it and also changes the
                // number of corners by one: 5 becomes -4, and -5 becomes 6.
                const std::int32_t bad[] = {Wrap(std::int64_t(current) + 1),
                                            Wrap(std::int64_t(current) - 1), 32767, -32768,
                                            Wrap(1 - std::int64_t(current))};
                PutI16(at, bad[Below(std::size(bad))]);
            } else {
                // A strip read as a fan and back, or the stream's end brought forward.
                PutI16(at, Percent(70) ? Wrap(-std::int64_t(current)) : 0);
            }
            return true;
        }
        case FieldKind::CommandVertex:
        case FieldKind::CommandNormal:
        case FieldKind::BoneByte: {
            const std::int32_t value = IndexValue(field.limit, current, false);
            // Bone indices beside vertices and normals are single bytes, so a value out of range
            // is cut to its low eight bits: -1 is stored as 255.
            if (field.kind == FieldKind::BoneByte) {
                data_[at] = std::uint8_t(value);
            } else {
                PutI16(at, value);
            }
            return true;
        }
        case FieldKind::TextureFlags: {
            const std::int32_t flags[] = {0,
                                          mdl::kTextureFlatShade,
                                          mdl::kTextureChrome,
                                          mdl::kTextureFlatShade | mdl::kTextureChrome,
                                          -1,
                                          4};
            PutI32(at, flags[Below(std::size(flags))]);
            return true;
        }
        case FieldKind::TextureSide: {
            if (Breaking()) {
                const std::int32_t bad[] = {0,    -1,     Wrap(std::int64_t(current) + 1), 257, 512,
                                            4096, INT_MAX};
                PutI32(at, bad[Below(std::size(bad))]);
            } else {
                // A smaller side reads fewer texels, and a palette inside the pixel block.
                PutI32(at, current > 1 ? std::int32_t(Below(std::uint32_t(current))) + 1 : 1);
            }
            return true;
        }
        case FieldKind::SkinEntry: {
            PutI16(at, IndexValue(field.limit, current, false));
            return true;
        }
        case FieldKind::PakEntryName:
            return EditName(at);
        case FieldKind::PakDirectoryLength: {
            // A change of 64 removes or adds one whole entry, while a change of 1 leaves a length
            // that is no multiple of the entry size.
            const std::int32_t values[] = {Wrap(std::int64_t(current) - 64),
                                           Wrap(std::int64_t(current) + 64),
                                           Wrap(std::int64_t(current) + 1),
                                           Wrap(std::int64_t(current) - 1),
                                           0,
                                           64,
                                           INT_MIN};
            PutI32(at, values[Below(std::size(values))]);
            return true;
        }
        case FieldKind::PakEntryLength: {
            const std::int32_t values[] = {Wrap(std::int64_t(current) - 1),
                                           Wrap(std::int64_t(current) + 1),
                                           0,
                                           std::int32_t(size_),
                                           -1,
                                           current / 2};
            PutI32(at, values[Below(std::size(values))]);
            return true;
        }
        default:
            // The kinds left over are the offsets, whose new value depends on what else the image
            // holds.
            return Redirect(field);
        }
    }

    // Names as the loader asks for them, letter case flipped, or just beside them.
    bool EditName(std::uint32_t at) {
        char* name = reinterpret_cast<char*>(data_ + at);
        switch (Below(4)) {
        case 0: { // a letter in the other case: the lookup ignores case
            const std::uint32_t i = Below(56);
            // Setting bit 0x20 folds both cases together for the test, and the XOR switches the
            // case: 'S' (0x53) becomes 's' (0x73). Any other character is left alone, and the edit
            // still counts as done.
            if ((name[i] | 0x20) >= 'a' && (name[i] | 0x20) <= 'z') {
                name[i] = char(name[i] ^ 0x20);
            }
            return true;
        }
        case 1: { // another of the names the loader asks for
            static const char* const names[] = {"models/scientist.mdl",   "models/scientistT.mdl",
                                                "models/scientist01.mdl", "models/scientist02.mdl",
                                                "models/scientist31.mdl", "MODELS/SCIENTIST.MDL"};
            // The whole field is cleared first, so nothing of a longer old name remains behind the
            // new one and its ending zero.
            std::memset(name, 0, 56);
            const char* chosen = names[Below(std::size(names))];
            MoveBytes(name, chosen, std::strlen(chosen));
            return true;
        }
        case 2: // the whole field without an ending zero
            std::memset(name, 'a', 56);
            return true;
        default: { // one character more or less
            std::size_t length = 0;
            while (length < 56 && name[length] != 0) {
                ++length;
            }
            if (length > 0 && Percent(50)) {
                // An empty name can only gain a character. A name that fills all 56 bytes can only
                // lose one, and stays unchanged when the draw goes the other way.
                name[length - 1] = 0;
            } else if (length < 56) {
                name[length] = '/';
            }
            return true;
        }
        }
    }

    // --- offsets -------------------------------------------------------------------------

    // Where an offset of the image may point: tables and records of the same kind keep the
    // file consistent; other tables, the end of the image and overlaps break it.
    bool Redirect() {
        // Gathers only the offsets, so each has the same chance here. In EditField's draw over all
        // fields they compete with every float and index.
        std::vector<const fuzzmap::Field*> offsets;
        for (const auto& f : map_.fields) {
            switch (f.kind) {
            case FieldKind::TableOffset:
            case FieldKind::GroupDataOffset:
            case FieldKind::AnimOffset:
            case FieldKind::ChannelOffset:
            case FieldKind::CommandOffset:
            case FieldKind::PixelOffset:
            case FieldKind::PakDirectoryOffset:
            case FieldKind::PakEntryOffset:
                offsets.push_back(&f);
                break;
            default:
                break;
            }
        }
        if (offsets.empty()) {
            return false;
        }
        return Redirect(*offsets[Below(offsets.size())]);
    }

    bool Redirect(const fuzzmap::Field& field) {
        const std::uint32_t at = field.at;
        if (at + fuzzmap::FieldWidth(field.kind) > size_) {
            return false;
        }
        const bool archiveField =
            field.kind == FieldKind::PakDirectoryOffset || field.kind == FieldKind::PakEntryOffset;
        // Offsets in the archive's header and directory count from the first byte of the input,
        // those within an image from the image's start. Targets are collected as positions in the
        // input and converted at the end: position 1100 in an image at 1000 is stored as 100.
        const std::int64_t base =
            archiveField || field.image < 0 ? 0 : map_.images[std::size_t(field.image)].start;
        const std::int64_t end = archiveField || field.image < 0
                                     ? std::int64_t(size_)
                                     : base + map_.images[std::size_t(field.image)].length;
        // Channel offsets are unsigned 16-bit values. Read as signed, 40000 would be -25536, so it
        // is cast back.
        const std::int32_t current = field.kind == FieldKind::ChannelOffset
                                         ? std::int32_t(std::uint16_t(GetI16(data_, at)))
                                         : I32(at);
        std::vector<std::int64_t> consistent; // positions in the input
        std::vector<std::int64_t> breaking;
        TableKind kind = TableKind::Bone;
        std::uint32_t recordSize = 1;
        if (field.table >= 0) {
            kind = map_.tables[std::size_t(field.table)].kind;
            recordSize = map_.tables[std::size_t(field.table)].recordSize;
        }
        switch (field.kind) {
        case FieldKind::TableOffset:
            for (const Table& t : map_.tables) {
                if (t.image != field.image) {
                    continue;
                }
                (t.kind == kind && field.table >= 0 ? consistent : breaking).push_back(t.start);
                // Two positions that spoil the table: the middle of its first record, and the byte
                // right after its last one.
                breaking.push_back(t.start + t.recordSize / 2);
                breaking.push_back(t.start + std::int64_t(t.recordSize) * t.count);
            }
            break;
        case FieldKind::CommandOffset:
        case FieldKind::ChannelOffset:
            for (const Stream& s : map_.streams) {
                // Command and animation streams share one list, and the flag keeps an offset of
                // one kind from counting the other's streams as consistent. The breaking positions
                // are two bytes into a stream and its end.
                if (s.image == field.image &&
                    s.animation == (field.kind == FieldKind::ChannelOffset)) {
                    consistent.push_back(s.start);
                    breaking.push_back(s.start + 2);
                    breaking.push_back(s.end);
                }
            }
            if (field.kind == FieldKind::ChannelOffset) {
                consistent.push_back(field.record); // offset 0: the channel keeps its default
            }
            break;
        case FieldKind::PixelOffset: {
            for (const auto& f : map_.fields) {
                if (f.kind == FieldKind::PixelOffset && f.image == field.image) {
                    consistent.push_back(base + I32(f.at));
                }
            }
            // The last position at which the texels and the palette behind them still fit. A 64 by
            // 64 texture needs 4096 bytes plus the palette before the end, and one byte further
            // runs over.
            const std::int64_t texels =
                std::int64_t(I32(std::uint32_t(field.record) + mdl::kTextureWidth)) *
                I32(std::uint32_t(field.record) + mdl::kTextureHeight);
            consistent.push_back(end - mdl::kPaletteSize - texels);
            breaking.push_back(end - mdl::kPaletteSize - texels + 1);
            break;
        }
        case FieldKind::AnimOffset:
        case FieldKind::GroupDataOffset:
            for (const Table& t : map_.tables) {
                if (t.kind == TableKind::AnimRecords && t.image == field.image) {
                    consistent.push_back(t.start);
                    breaking.push_back(t.start + 2);
                }
            }
            break;
        case FieldKind::PakEntryOffset:
            // An entry pointed at another member's start still names a readable place, even though
            // the member may be of another kind or length.
            for (const Image& image : map_.images) {
                consistent.push_back(image.start);
                breaking.push_back(image.start + 1);
            }
            break;
        default:
            break;
        }
        // These are added for every kind of field, so breaking is never empty and the Pick below
        // always has a choice.
        breaking.insert(breaking.end(),
                        {end, end - 1, end - std::int64_t(recordSize), base - 1, base + current + 1,
                         base + current - 1, base + current + std::int64_t(recordSize),
                         base + std::int64_t(INT_MAX)});
        // A directory offset has no case above and so no consistent target. It therefore always
        // takes a breaking one, whatever the draw says.
        const bool broken = consistent.empty() || Breaking();
        std::int64_t target = Pick(broken ? breaking : consistent);
        std::int64_t value = target - base;
        if (field.kind == FieldKind::ChannelOffset) {
            // From the first byte of the channel's 12-byte record.
            value = target - field.record;
            // The field holds 16 bits and can only point forward. A consistent target behind the
            // record or more than 65535 bytes ahead turns into 0, the default. A breaking value is
            // cut to 16 bits instead, so -2 is stored as 65534.
            if (!broken && (value <= 0 || value > 65535)) {
                value = 0;
            }
            PutI16(at, std::int32_t(std::uint16_t(value)));
            return true;
        }
        if (field.kind == FieldKind::AnimOffset &&
            map_.images[std::size_t(field.image)].role == Image::Role::Main) {
            // Group 0's sequences count from group 0's data.
            for (const auto& f : map_.fields) {
                // With group 0's data at 5000 in the image, animation records at 5600 are stored
                // as 600.
                if (f.kind == FieldKind::GroupDataOffset) {
                    value -= I32(f.at);
                }
            }
        }
        PutI32(at, std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)));
        return true;
    }

    // --- records -------------------------------------------------------------------------

    // Tables whose records may be moved about, with at least `least` records.
    std::vector<std::int32_t> Tables(std::int32_t least, bool counted) const {
        // The result holds positions in map_.tables, good only until the next Remap. Vertices and
        // normals stay out because each is paired with a separate table of bone bytes;
        // GrowGeometry moves the two together.
        std::vector<std::int32_t> found;
        for (std::size_t i = 0; i < map_.tables.size(); ++i) {
            const Table& t = map_.tables[i];
            if (t.count >= least && (!counted || t.countField >= 0) &&
                t.kind != TableKind::Vertex && t.kind != TableKind::VertexBone &&
                t.kind != TableKind::Normal && t.kind != TableKind::NormalBone) {
                found.push_back(std::int32_t(i));
            }
        }
        return found;
    }

    std::uint32_t RecordAt(const Table& t, std::int32_t i) const {
        // i is not checked, so callers keep it within the table's mapped count.
        return t.start + t.recordSize * std::uint32_t(i);
    }

    // A bone's parent must come before it; and a record of offsets moved counts its streams
    // from its new place.
    void Repair(const Table& t, std::int32_t i, std::uint32_t from) {
        // i is the record's new index and from the position its bytes came from. When the bytes
        // have not moved in from elsewhere, from equals the record's own position and the offsets
        // stay as they are.
        const std::uint32_t at = RecordAt(t, i);
        if (t.kind == TableKind::Bone) {
            const std::int32_t parent = I32(at + mdl::kBoneParent);
            if (parent >= i) {
                // Bone 4 with parent 6 gets a parent from 0 to 3. Bone 0 has nothing before it and
                // becomes a root with -1.
                PutI32(at + mdl::kBoneParent, i > 0 ? std::int32_t(Below(std::uint32_t(i))) : -1);
            }
        } else if (t.kind == TableKind::AnimRecords) {
            for (std::uint32_t c = 0; c < 6; ++c) {
                const std::uint16_t offset = std::uint16_t(GetI16(data_, at + 2 * c));
                if (offset == 0) {
                    continue;
                }
                // A record brought from 200 to 212 with an offset of 50 must still reach byte 250,
                // so it now stores 38. If the distance no longer fits in 1 to 65535, the channel
                // falls back to 0, its default.
                const std::int64_t moved = std::int64_t(from) + offset - at;
                PutI16(at + 2 * c, moved > 0 && moved <= 65535 ? std::int32_t(moved) : 0);
            }
        }
    }

    bool SwapRecords() {
        const auto tables = Tables(2, false);
        if (tables.empty()) {
            return false;
        }
        // A copy, so the positions used below do not depend on the map.
        const Table t = map_.tables[std::size_t(Pick(tables))];
        const auto i = std::int32_t(Below(std::uint32_t(t.count)));
        const auto j = std::int32_t(Below(std::uint32_t(t.count)));
        // Swapping a record with itself changes nothing, so it is reported as no edit and Mutate
        // can try another.
        if (i == j) {
            return false;
        }
        // The first move overwrites record i, so its bytes are saved beforehand for the second.
        std::vector<std::uint8_t> a = Copy(RecordAt(t, i), t.recordSize);
        MoveBytes(data_ + RecordAt(t, i), data_ + RecordAt(t, j), t.recordSize);
        MoveBytes(data_ + RecordAt(t, j), a.data(), t.recordSize);
        if (!Breaking()) {
            // Each record came from the other's place, hence the crossed arguments. Only these two
            // are adjusted: records elsewhere that refer to them by index now reach whichever one
            // sits in that slot.
            Repair(t, i, RecordAt(t, j));
            Repair(t, j, RecordAt(t, i));
        }
        return true;
    }

    // A record copied over another of its table, or the table moved to the image's end with one
    // record more.
    bool DuplicateRecord(const std::vector<std::uint8_t>* foreign = nullptr,
                         TableKind kind = TableKind::Bone) {
        std::vector<std::int32_t> tables = Tables(1, true);
        if (foreign != nullptr) {
            // A record from another input fits only a table of the same kind and record size.
            // Anything else would spill into the next record or leave part of the old one.
            std::erase_if(tables, [&](std::int32_t t) {
                return map_.tables[std::size_t(t)].kind != kind ||
                       map_.tables[std::size_t(t)].recordSize != foreign->size();
            });
        }
        if (tables.empty()) {
            return false;
        }
        const Table t = map_.tables[std::size_t(Pick(tables))];
        const auto source = std::int32_t(Below(std::uint32_t(t.count)));
        const std::vector<std::uint8_t> record =
            foreign != nullptr ? *foreign : Copy(RecordAt(t, source), t.recordSize);
        // Only a table whose count and stated agree can grow, in 60 percent of the draws. In all
        // other cases a record is overwritten in place.
        if (t.count == t.stated && Percent(60)) {
            // Moved with one more.
            std::vector<std::uint8_t> table = Copy(t.start, t.recordSize * std::uint32_t(t.count));
            table.insert(table.end(), record.begin(), record.end());
            // The directory belongs to no image, so it is written at the end of the whole input
            // and the header is pointed at it. The old directory stays behind as bytes nothing
            // names. Its length field counts bytes, not entries.
            if (t.kind == TableKind::PakDirectory) {
                const std::size_t at = size_;
                if (size_ + table.size() > maxSize_) {
                    return false;
                }
                MoveBytes(data_ + at, table.data(), table.size());
                size_ += table.size();
                PutI32(4, std::int32_t(at));
                PutI32(8, std::int32_t(table.size()));
                Remap();
                return true;
            }
            const std::int32_t countField = t.countField;
            const std::int32_t offsetField = t.offsetField;
            const std::int32_t image = t.image;
            const std::uint32_t imageStart = map_.images[std::size_t(image)].start;
            // Append moves only what lies behind the image, so positions inside the image, such as
            // the two fields and imageStart, still hold afterwards. The file is patched only after
            // Append succeeds, which leaves it unchanged when there is no room.
            const std::int64_t offset = Append(image, table);
            if (offset < 0) {
                return false;
            }
            PutI32(std::uint32_t(offsetField), std::int32_t(offset));
            PutI32(std::uint32_t(countField), t.count + 1);
            // The added bone takes index t.count, and the one before it becomes its parent: with
            // 10 bones the new one is number 10 under bone 9. The parent it was copied with might
            // not come before it in a foreign file.
            if (!Breaking() && t.kind == TableKind::Bone) {
                PutI32(imageStart + std::uint32_t(offset) + t.recordSize * std::uint32_t(t.count) +
                           mdl::kBoneParent,
                       t.count - 1);
            }
            Remap();
            return true;
        }
        const auto target = std::int32_t(Below(std::uint32_t(t.count)));
        MoveBytes(data_ + RecordAt(t, target), record.data(), t.recordSize);
        // A record from the same table brings offsets that count from its old place. A foreign one
        // has no old place in this buffer, so its own new position is passed and only a bone's
        // parent can change.
        if (!Breaking() && foreign == nullptr) {
            Repair(t, target, RecordAt(t, source));
        } else if (!Breaking()) {
            Repair(t, target, RecordAt(t, target));
        }
        return true;
    }

    bool CutRecord() {
        const auto tables = Tables(1, true);
        if (tables.empty()) {
            return false;
        }
        const Table t = map_.tables[std::size_t(Pick(tables))];
        // The consistent cut only lowers the count. The bytes of the last record stay in the file,
        // so nothing moves and no mapping is needed.
        if (!Breaking()) {
            const std::int32_t least =
                t.kind == TableKind::Sequence || t.kind == TableKind::SubModel ? 1 : 0;
            if (t.count <= least || t.count != t.stated) {
                return false;
            }
            if (t.kind == TableKind::PakDirectory) {
                // The directory's length is in bytes, so going from 5 entries to 4 writes 256.
                PutI32(8, (t.count - 1) * std::int32_t(kPakEntrySize));
            } else {
                PutI32(std::uint32_t(t.countField), t.count - 1);
            }
            return true;
        }
        // The image cut inside the table, a record or a stream.
        std::int32_t image = t.image;
        // A random byte inside a random record, so the cut may fall on a record's edge or in its
        // middle.
        std::int64_t cut = std::int64_t(RecordAt(t, std::int32_t(Below(std::uint32_t(t.count))))) +
                           Below(t.recordSize);
        if (!map_.streams.empty() && Percent(40)) {
            const Stream& s = Pick(map_.streams);
            image = s.image;
            // Drops the last one or two bytes, so the stream's final 16-bit value is half or
            // wholly gone.
            cut = s.end - 1 - Below(2);
        }
        // A table outside every image, such as the archive directory, is cut by shortening the
        // input itself.
        if (image < 0) {
            size_ = std::size_t(std::clamp<std::int64_t>(cut, 0, std::int64_t(size_)));
            Remap();
            return true;
        }
        const std::int64_t start = map_.images[std::size_t(image)].start;
        // cut is a position in the input, while ResizeImage wants a length, so the image's start
        // is subtracted. A cut ahead of the image empties it.
        const bool cutDone = ResizeImage(image, std::max<std::int64_t>(cut - start, 0));
        Remap();
        return cutDone;
    }

    // A table brought to its fixed capacity, or one past it.
    bool Capacity() {
        // Drawn once, so the table ends up either exactly at its capacity or exactly one entry
        // above it.
        const bool past = Breaking();
        switch (Below(3)) {
        case 0:
            return GrowGeometry(TableKind::Vertex, kMaxVertices + (past ? 1 : 0));
        case 1:
            return GrowGeometry(TableKind::Normal, kMaxNormals + (past ? 1 : 0));
        default: {
            const std::int32_t t = map_.FindTable(TableKind::Controller);
            // GrowTable repeats existing records, so there must be at least one to repeat.
            if (t < 0 || map_.tables[std::size_t(t)].count < 1) {
                return false;
            }
            return GrowTable(t, kMaxBoneControllers + (past ? 1 : 0));
        }
        }
    }

    // Moves a counted table to the image's end with its records repeated up to count.
    bool GrowTable(std::int32_t index, std::int32_t count) {
        const Table t = map_.tables[std::size_t(index)];
        if (t.count < 1 || t.countField < 0 || t.offsetField < 0 || t.image < 0) {
            return false;
        }
        std::vector<std::uint8_t> table;
        for (std::int32_t i = 0; i < count; ++i) {
            // Three records grown to eight are taken in the order 0, 1, 2, 0, 1, 2, 0, 1. They are
            // gathered in a separate vector because Append may move bytes in the buffer.
            const std::uint32_t at = RecordAt(t, i % t.count);
            table.insert(table.end(), data_ + at, data_ + at + t.recordSize);
        }
        const std::int64_t offset = Append(t.image, table);
        if (offset < 0) {
            return false;
        }
        PutI32(std::uint32_t(t.offsetField), std::int32_t(offset));
        PutI32(std::uint32_t(t.countField), count);
        Remap();
        return true;
    }

    // A sub-model's vertices, or the normals of its last mesh, brought up to a total count:
    // new tables at the image's end, the old entries repeated, each bone index with them.
    bool GrowGeometry(TableKind kind, std::int32_t total) {
        std::vector<std::int32_t> candidates;
        for (std::size_t i = 0; i < map_.tables.size(); ++i) {
            // Only tables with something to repeat, and whose count and stated agree, can be
            // grown.
            if (map_.tables[i].kind == kind && map_.tables[i].count > 0 &&
                map_.tables[i].count == map_.tables[i].stated) {
                candidates.push_back(std::int32_t(i));
            }
        }
        if (candidates.empty()) {
            return false;
        }
        const Table floats = map_.tables[std::size_t(Pick(candidates))];
        const TableKind boneKind =
            kind == TableKind::Vertex ? TableKind::VertexBone : TableKind::NormalBone;
        // The sub-model record holds both offsets; its bone table is the one mapped beside it.
        const std::int32_t floatField = floats.offsetField;
        // Both offsets sit in the same sub-model record at fixed places, so the bone offset's
        // position follows from that of the float offset. The record's own start is found the same
        // way below.
        const std::int32_t boneField =
            floatField - (kind == TableKind::Vertex
                              ? mdl::kSubModelVertexOffset - mdl::kSubModelVertexBoneOffset
                              : mdl::kSubModelNormalOffset - mdl::kSubModelNormalBoneOffset);
        const std::uint32_t subModel =
            std::uint32_t(floatField) -
            (kind == TableKind::Vertex ? mdl::kSubModelVertexOffset : mdl::kSubModelNormalOffset);
        const Image image = map_.images[std::size_t(floats.image)];
        const std::int64_t boneOffset = I32(std::uint32_t(boneField));
        // The bone bytes are read straight from the buffer further down, so their whole old range
        // has to lie inside the image first.
        if (boneOffset < 0 || boneOffset + floats.count > image.length) {
            return false;
        }
        (void)boneKind;
        // Builds one block: total entries of 12 bytes, three floats each, followed by total bone
        // bytes. Entry i takes both its floats and its bone from old entry i % count, which keeps
        // each pair together.
        std::vector<std::uint8_t> bytes;
        for (std::int32_t i = 0; i < total; ++i) {
            const std::uint32_t at = floats.start + 12 * std::uint32_t(i % floats.count);
            bytes.insert(bytes.end(), data_ + at, data_ + at + 12);
        }
        for (std::int32_t i = 0; i < total; ++i) {
            bytes.push_back(
                data_[image.start + std::uint32_t(boneOffset) + std::uint32_t(i % floats.count)]);
        }
        std::uint32_t countAt = 0;
        std::int32_t newCount = total;
        if (kind == TableKind::Vertex) {
            countAt = subModel + mdl::kSubModelVertexCount;
        } else {
            // The last mesh with normals takes the extra ones.
            const std::int32_t meshCount = I32(subModel + mdl::kSubModelMeshCount);
            const std::int64_t meshOffset = I32(subModel + mdl::kSubModelMeshOffset);
            // The mesh table must lie inside the image, since the count about to be changed is in
            // its last record, number meshCount - 1.
            if (meshCount < 1 || meshOffset < 0 ||
                meshOffset + std::int64_t(meshCount) * mdl::kMeshSize > image.length) {
                return false;
            }
            countAt = image.start + std::uint32_t(meshOffset) +
                      mdl::kMeshSize * std::uint32_t(meshCount - 1) + mdl::kMeshNormalCount;
            // The mesh takes over just the difference: if the sub-model had 300 normals, 40 of
            // them in this mesh, a total of 1000 makes its count 740.
            newCount = Wrap(std::int64_t(I32(countAt)) + (total - floats.count));
        }
        const std::int64_t offset = Append(floats.image, bytes);
        if (offset < 0) {
            return false;
        }
        PutI32(std::uint32_t(floatField), std::int32_t(offset));
        // The bone bytes start right behind the floats: for a total of 10 at offset 5000 they
        // begin at 5120.
        PutI32(std::uint32_t(boneField), std::int32_t(offset + 12 * std::int64_t(total)));
        PutI32(countAt, newCount);
        Remap();
        return true;
    }

private:
    // Not owned. The caller's buffer has to outlive the Editor and hold maxSize_ bytes.
    std::uint8_t* data_;
    // The input's current length. It never exceeds maxSize_, as each edit that grows the input
    // checks first.
    std::size_t size_;
    std::size_t maxSize_;
    std::minstd_rand rng_;
    Options options_;
    // Describes data_ as of the last Remap. CrossOver reads it through map(), so it sees each
    // refresh too.
    Map& map_;
};

// Fields of a record that tie it to the rest of its file: after a record of another file is
// spliced in, they are put back so that the record still points where its file's records did.
bool Structural(FieldKind kind) {
    // Kinds that reach the default, such as floats, type bits and texture flags, keep the values
    // that came with the foreign record. They are what the splice is meant to bring across.
    switch (kind) {
    case FieldKind::TableCount:
    case FieldKind::TableOffset:
    case FieldKind::AnimOffset:
    case FieldKind::GroupIndex:
    case FieldKind::FrameCount:
    case FieldKind::BlendCount:
    case FieldKind::CommandOffset:
    case FieldKind::PixelOffset:
    case FieldKind::TextureSide:
    case FieldKind::SkinReference:
    case FieldKind::MeshNormalCount:
    case FieldKind::VertexCount:
    case FieldKind::BoneParent:
    case FieldKind::ControllerReference:
    case FieldKind::BoneIndex:
        return true;
    default:
        return false;
    }
}

} // namespace

// Edits data in place and returns the new length, at most maxSize; the buffer must have room for
// that much. bytes may be null, in which case only structural edits are made and an input offering
// none can come back unchanged.
std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed,
                   ByteMutator bytes, const Options& options) {
    size = std::min(size, maxSize);
    std::minstd_rand rng(seed ^ 0x5bd1e995u);
    if (bytes != nullptr && int(rng() % 100) < options.bytePercent) {
        return std::min(bytes(data, size, maxSize), maxSize);
    }
    // Kept per thread only so that its storage is reused. The Editor's constructor maps the input
    // afresh, so nothing from the previous call is relied on.
    static thread_local Map map;
    Editor editor(data, size, maxSize, std::uint32_t(rng()), options, map);
    // One edit mostly, now and then a few.
    const int edits = 1 + (rng() % 4 == 0 ? int(rng() % 3) + 1 : 0);
    bool edited = false;
    // Tries until one edit succeeds, at most four times per planned edit. With three planned, that
    // is up to 12 tries, and the loop below then makes two more edits whose results are not
    // checked.
    for (int i = 0; i < edits * 4 && !edited; ++i) {
        edited = editor.EditOnce();
    }
    for (int i = 1; i < edits; ++i) {
        editor.EditOnce();
    }
    if (!edited && bytes != nullptr) {
        // Uses the Editor's size and not the size passed in, because an edit may have changed the
        // length already.
        return std::min(bytes(data, editor.size(), maxSize), maxSize);
    }
    return editor.size();
}

// Copies the first input to out and splices a part of the second into it; the second is only read.
// Each case leaves the switch when it finds nothing that matches, and the plain edit at the end
// takes over.
std::size_t CrossOver(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
                      std::size_t secondSize, std::uint8_t* out, std::size_t maxOutSize,
                      std::uint32_t seed, const Options& options) {
    const std::size_t size = std::min(firstSize, maxOutSize);
    MoveBytes(out, first, size);
    static thread_local Map map;
    static thread_local Map other;
    Editor editor(out, size, maxOutSize, seed, options, map);
    fuzzmap::MapInput(second, secondSize, other);
    // This refers to the Editor's live map, which Remap rewrites. The target table and stream are
    // therefore copied by value below, while entries of other may be held by reference, as it is
    // mapped just once.
    const Map& mine = editor.map();
    switch (editor.Below(3)) {
    case 0: { // a record of the other file over one of this file's, or added to its table
        std::vector<std::size_t> shared;
        for (std::size_t i = 0; i < other.tables.size(); ++i) {
            const Table& t = other.tables[i];
            // Directory entries and animation records are mostly offsets into their own file and
            // would point nowhere useful in this one.
            if (t.count > 0 && t.kind != TableKind::PakDirectory &&
                t.kind != TableKind::AnimRecords && mine.FindTable(t.kind) >= 0) {
                shared.push_back(i);
            }
        }
        if (shared.empty()) {
            break;
        }
        const Table& from = other.tables[editor.Pick(shared)];
        const std::uint32_t at =
            from.start + from.recordSize * editor.Below(std::uint32_t(from.count));
        const std::vector<std::uint8_t> record(second + at, second + at + from.recordSize);
        // The result is not checked: if the record could not be added, out simply stays as it was.
        if (editor.Percent(30)) {
            editor.DuplicateRecord(&record, from.kind);
            return editor.size();
        }
        std::vector<std::int32_t> targets;
        for (std::size_t i = 0; i < mine.tables.size(); ++i) {
            if (mine.tables[i].kind == from.kind && mine.tables[i].count > 0 &&
                mine.tables[i].recordSize == from.recordSize) {
                targets.push_back(std::int32_t(i));
            }
        }
        if (targets.empty()) {
            break;
        }
        const Table to = mine.tables[std::size_t(editor.Pick(targets))];
        const std::int32_t index = std::int32_t(editor.Below(std::uint32_t(to.count)));
        const std::uint32_t dest = to.start + to.recordSize * std::uint32_t(index);
        const bool keepTies = !editor.Breaking();
        // The old record is saved before it is overwritten, because its structural fields are
        // copied back from here.
        std::vector<std::uint8_t> kept(out + dest, out + dest + to.recordSize);
        MoveBytes(out + dest, record.data(), record.size());
        if (keepTies) {
            for (const auto& f : mine.fields) {
                // Tables may overlap: only the fields of a record of this table's size.
                if (f.record == std::int32_t(dest) && Structural(f.kind) &&
                    f.at + fuzzmap::FieldWidth(f.kind) <= dest + to.recordSize) {
                    // f.at - dest is the field's place within the record, the same in the saved
                    // copy: a field at dest + 8 is restored from byte 8.
                    MoveBytes(out + f.at, kept.data() + (f.at - dest), fuzzmap::FieldWidth(f.kind));
                }
            }
            if (to.kind == TableKind::AnimRecords) {
                MoveBytes(out + dest, kept.data(), kept.size()); // their offsets are local
            }
        }
        return editor.size();
    }
    case 1: { // a stream of the other file over one of this file's, as far as this one reaches
        if (other.streams.empty() || mine.streams.empty()) {
            break;
        }
        const Stream& from = editor.Pick(other.streams);
        std::vector<std::size_t> targets;
        for (std::size_t i = 0; i < mine.streams.size(); ++i) {
            if (mine.streams[i].animation == from.animation) {
                targets.push_back(i);
            }
        }
        if (targets.empty()) {
            break;
        }
        const Stream to = mine.streams[editor.Pick(targets)];
        // The shorter of the two: a source of 300 bytes over a stream of 200 copies 200, so the
        // bytes after the stream are not touched.
        const std::uint32_t length = std::min(from.end - from.start, to.end - to.start);
        MoveBytes(out + to.start, second + from.start, length);
        // Animation streams hold no indices into tables, so only drawing commands need this.
        if (!from.animation && !editor.Breaking()) {
            // Corner indices brought inside this mesh's tables.
            for (const auto& f : mine.fields) {
                if ((f.kind == FieldKind::CommandVertex || f.kind == FieldKind::CommandNormal) &&
                    f.at >= to.start && f.at + 2 <= to.start + length && f.limit > 0) {
                    const std::int64_t v = GetI16(out, f.at);
                    // The remainder keeps the sign of v, so limit is added and the remainder taken
                    // again: with a limit of 10, 23 becomes 3 and -3 becomes 7.
                    SetI16(out, f.at, std::int16_t(((v % f.limit) + f.limit) % f.limit));
                }
            }
        }
        return editor.size();
    }
    default: { // a whole member of the other input in place of one of this one's
        std::vector<const Image*> sources;
        for (const Image& image : other.images) {
            sources.push_back(&image);
        }
        if (sources.empty() || mine.images.empty()) {
            break;
        }
        const Image* from = sources[editor.Below(sources.size())];
        std::int32_t target = -1;
        for (std::size_t i = 0; i < mine.images.size(); ++i) {
            if (mine.images[i].role == from->role) {
                // The loop does not stop at a match, so the last image with the same role is the
                // one replaced. Without a match, any image is taken below.
                target = std::int32_t(i);
            }
        }
        if (target < 0) {
            target = std::int32_t(editor.Below(mine.images.size()));
        }
        const std::vector<std::uint8_t> bytes(second + from->start,
                                              second + from->start + from->length);
        // Read before the resize; the image's start stays put, since only the bytes behind it
        // move.
        const std::uint32_t start = mine.images[std::size_t(target)].start;
        if (editor.ResizeImage(target, std::int64_t(bytes.size()))) {
            MoveBytes(out + start, bytes.data(), bytes.size());
            editor.Remap();
            return editor.size();
        }
        break;
    }
    }
    // Reached when no splice was possible, for instance when the new member does not fit. The
    // result is not checked, so out may remain a plain copy of the first input.
    editor.EditOnce();
    return editor.size();
}

} // namespace fuzzmut
