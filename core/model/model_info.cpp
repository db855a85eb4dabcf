/*
 * Builds the text listing of a character by appending to one string, section by section. Each
 * section reads a count from a header, then formats the table's records in place through small
 * helpers for text, numbers and controller kinds. Nothing here checks offsets, so the whole
 * listing depends on the usable flag tested at the entry. The skin section reads the texture file,
 * which may be a separate image; the other tables come from the main header.
 */
#include "model/model_info.h"

#include <cstdint>
#include <cstdio>

#include "model/model_file.h"

namespace {

// The names the records begin with, as the game's tools write them: zero-padded text.
constexpr std::int32_t kSequenceLabelSize = 32;
// The name fills the record up to the sub-model count at byte 64.
constexpr std::int32_t kBodyPartNameSize = 64;

// The printable ASCII of a fixed text field, up to its first zero byte.
std::string FieldText(const std::uint8_t* field, std::int32_t size) {
    // A name that fills its field needs no zero byte, since the size ends the loop first. Bytes
    // outside printable ASCII become question marks: a, 0x07, b, 0 gives "a?b". Bytes from 0x80 up
    // fail the test whether char is signed or not.
    std::string text;
    for (std::int32_t i = 0; i < size && field[i] != 0; ++i) {
        const char c = char(field[i]);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The values must match the format as in printf, hence the casts to int and the c_str() calls at
// the callers. Text beyond 255 characters is cut, but the newline is added afterwards and so is
// always present.
void AddLine(std::string& out, const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    out += line;
    out += '\n';
}

// Six significant digits without trailing zeros: 30.0 gives "30", and a float 0.1 widened to
// double still gives "0.1".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The mask drops the loop bit, so 0x8010 is matched as 0x0010, a turn about y. The rest must be
// exactly one known bit: 0x0018, two axes at once, falls to the default.
const char* KindOf(std::int32_t type) {
    switch (type & mdl::kTypeMask) {
    case mdl::kTypeTranslateX:
        return "moves along x";
    case mdl::kTypeTranslateY:
        return "moves along y";
    case mdl::kTypeTranslateZ:
        return "moves along z";
    case mdl::kTypeRotateX:
        return "turns about x";
    case mdl::kTypeRotateY:
        return "turns about y";
    case mdl::kTypeRotateZ:
        return "turns about z";
    default:
        return "of no known kind";
    }
}

void ListSequences(const ModelFile& header, std::string& out) {
    const std::int32_t count = FieldI32(header, mdl::kSequenceCount);
    AddLine(out, "sequences: %d (--sequence 0..%d)", int(count), int(count - 1));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* sequence =
            TableRecord(header, mdl::kSequenceOffset, mdl::kSequenceSize, i);
        const std::int32_t frames = ReadI32(sequence + mdl::kSequenceFrameCount);
        const std::string fps = Number(ReadF32(sequence + mdl::kSequenceFps));
        const std::string label = FieldText(sequence, kSequenceLabelSize);
        // The dash keeps the column filled when a label is empty; labels longer than 20 characters
        // widen the line and are not cut.
        AddLine(out, "  %d  %-20s %d frames at %s frames per second", int(i),
                label.empty() ? "-" : label.c_str(), int(frames), fps.c_str());
    }
}

void ListBodyParts(const ModelFile& header, std::string& out) {
    const std::int32_t count = FieldI32(header, mdl::kBodyPartCount);
    AddLine(out, "body parts: %d", int(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* part = TableRecord(header, mdl::kBodyPartOffset, mdl::kBodyPartSize, i);
        const std::int32_t models = ReadI32(part + mdl::kBodyPartModelCount);
        const std::string name = FieldText(part, kBodyPartNameSize);
        // The weight is the record's base field, printed as stored.
        AddLine(out, "  %d  %-20s %d sub-model%s, weight %d in --body", int(i),
                name.empty() ? "-" : name.c_str(), int(models), models == 1 ? "" : "s",
                int(ReadI32(part + mdl::kBodyPartBase)));
    }
}

void ListSkins(const ModelFile& textures, std::string& out) {
    const std::int32_t families = FieldI32(textures, mdl::kSkinFamilyCount);
    const std::int32_t count = FieldI32(textures, mdl::kTextureCount);
    // The upper bound stays at 0 when there are no families; three families give 0..2.
    AddLine(out, "skins: %d famil%s (--skin 0..%d), %d texture%s", int(families),
            families == 1 ? "y" : "ies", int(families > 0 ? families - 1 : 0), int(count),
            count == 1 ? "" : "s");
}

void ListControllers(const ModelFile& header, std::string& out) {
    const std::int32_t count = FieldI32(header, mdl::kControllerCount);
    AddLine(out, "controllers: %d", int(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record =
            TableRecord(header, mdl::kControllerOffset, mdl::kControllerSize, i);
        const std::int32_t slot = ReadI32(record + mdl::kControllerSlot);
        const std::int32_t type = ReadI32(record + mdl::kControllerType);
        const std::string start = Number(ReadF32(record + mdl::kControllerStart));
        const std::string end = Number(ReadF32(record + mdl::kControllerEnd));
        char setting[16];
        std::snprintf(setting, sizeof setting, "slot %d", int(slot));
        // The loop bit is tested here because KindOf masks it away. Type 0x8010 in slot 0 with
        // range -180 to 180 reads "slot 0", "turns about y, -180..180, wraps around"; slot 4 is
        // shown as the mouth instead of by number.
        AddLine(out, "  %d  %-8s %s, %s..%s%s", int(i), slot == mdl::kMouthSlot ? "mouth" : setting,
                KindOf(type), start.c_str(), end.c_str(),
                (type & mdl::kTypeLoop) != 0 ? ", wraps around" : "");
    }
}

} // namespace

std::string DescribeModel(const ModelInstance& instance) {
    std::string out;
    // Without this test the sections could follow a null image or unchecked offsets.
    if (!instance.usable) {
        return out;
    }
    ListSequences(instance.header, out);
    ListBodyParts(instance.header, out);
    ListSkins(instance.textureFile, out);
    ListControllers(instance.header, out);
    out += HasMouth(instance) ? "mouth: yes, it sings\n" : "mouth: none, it will not sing\n";
    return out;
}
