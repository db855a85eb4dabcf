#include "tests/fuzz/model_path_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/pak_archive.h"
#include "game/member_source.h"
#include "model/mesh_drawing.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/seam_recorder.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

constexpr const char* kMain = "models/scientist.mdl";

// One frame; the recorder forgets its calls at once, so that long frames cost no memory.
void Render(ModelInstance& character) {
    RenderCharacter(character);
    ResetGl();
}

// Animates and draws a character that passed the check, the way rendering drives it.
void Exercise(ModelInstance& character) {
    const std::int32_t sequences = FieldI32(character.header, mdl::kSequenceCount);
    const std::int32_t bodyParts = FieldI32(character.header, mdl::kBodyPartCount);
    const std::int32_t tried = sequences < 4 ? sequences : 4;
    for (std::int32_t s = 0; s <= tried; ++s) {
        ChooseSequence(character, s);
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            PutController(character, slot, float(30 * slot));
        }
        PutBlend(character, 0, 0.0f);
        PutBlend(character, 1, 45.0f);
        for (std::int32_t part = 0; part < bodyParts && part < 4; ++part) {
            PutBodyValue(character, part, 1);
        }
        character.skin = s;
        for (int step = 0; step < 4; ++step) {
            PutMouth(character, float(8 * step));
            StepFrame(character, 0.04f * float(step));
            Render(character);
        }
        // The last frame, which rounding may reach, reads no frame after it.
        const std::int32_t frames = ReadI32(TableRecord(character.header, mdl::kSequenceOffset,
                                                        mdl::kSequenceSize, character.sequence) +
                                            mdl::kSequenceFrameCount);
        character.frame = frames > 1 ? float(frames - 1) : 0.0f;
        Render(character);
        // Frames set from outside the clock are brought into the sequence before they are read.
        for (const float frame : {float(frames) + 1.0f, 3.0e9f, -1.0f, __builtin_nanf("")}) {
            character.frame = frame;
            Render(character);
        }
    }
    // A sequence number past the table is pulled back by posing (only ever from frame 0:
    // choosing a sequence restarts it).
    character.sequence = sequences;
    character.frame = 0.0f;
    Render(character);
}

} // namespace

bool RunModelPathInput(const std::uint8_t* data, std::size_t size) {
    // Nothing looks at the calls drawing makes: they are not recorded.
    KeepGlCalls(false);
    std::vector<std::uint8_t> archive;
    if (size >= 4 && std::memcmp(data, "PACK", 4) == 0) {
        archive.assign(data, data + size);
    } else {
        archive = modelwriter::WritePak({{kMain, std::vector<std::uint8_t>(data, data + size)}});
    }
    pakArchive.file = fmemopen(archive.data(), archive.size(), "rb");
    if (pakArchive.file == nullptr) {
        return false;
    }
    bool usable = false;

    PakHeader header{};
    // The directory is allocated as start-up does, but no larger than the input itself.
    if (P_ReadHeader(header) == 1 && header.directoryLength % 64 == 0 &&
        header.directoryLength <= archive.size()) {
        pakArchive.entryCount = std::int32_t(header.directoryLength / 64);
        pakArchive.entries = static_cast<PakEntry*>(std::malloc(header.directoryLength + 1));
        P_ReadDirectory(header.directoryOffset, pakArchive.entryCount, pakArchive.entries);

        // A member is read into a block of its stated length; lengths beyond the input would
        // only measure the allocator (such a read comes up short and gives no image).
        bool lengthsFit = true;
        for (std::int32_t i = 0; i < pakArchive.entryCount; ++i) {
            lengthsFit = lengthsFit && pakArchive.entries[i].length <= archive.size();
        }
        static ModelInstance character{};
        if (lengthsFit) {
            // As in a start-up: no byte of the archive is read for two members.
            OpenArchiveMembers();
            LoadCharacter(character, kMain);
            CloseMembers();
            usable = character.usable;
            if (usable) {
                Exercise(character);
            }
            ReleaseCharacter(character);
        }
    }
    P_ClosePak();
    P_ReleaseDirectory();
    // Keep the recorders from growing from one input to the next.
    ResetGl();
    RecordedMessageBoxes().clear();
    return usable;
}
