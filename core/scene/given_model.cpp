/*
 * Turns a name the user typed into a loaded model with the chosen sequence, skin and body, or into
 * one line saying why not. ResolveGivenModel decides between disk and game, LoadGivenModel loads
 * from there, and ApplyModelChoices then needs the usable instance that leaves. The member reading
 * is shared state: each load opens its own and closes it before returning, and a failed load opens
 * another to find the reason.
 */
#include "scene/given_model.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "game/folder_listing.h"
#include "game/member_source.h"
#include "model/model_check.h"
#include "model/model_file.h"
#include "model/model_loading.h"

namespace {

// Folds ASCII letters only, whatever the locale; other bytes have to match exactly.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

// The file of folder named like name whatever the case; the exact spelling wins.
std::string FileNamed(const std::string& folder, std::string_view name) {
    std::string found;
    ListFolder(folder.c_str(), [&](std::string_view entry, bool isFolder) {
        // The first match in any case is kept until an exact one replaces it, and after that
        // nothing else can. With A.mdl and a.mdl both present, asking for a.mdl finds a.mdl in
        // either listing order.
        if (!isFolder && SameLetters(entry, name) && (found.empty() || entry == name)) {
            found = std::string(entry);
        }
    });
    return found;
}

// A backslash separates folders only on Windows; elsewhere it can be part of a file's name.
std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

std::string Count(std::int64_t value) {
    return std::to_string(value);
}

// Why the check refused a character or a texture file.
std::string CheckReason(const CheckReport& report) {
    switch (report.result) {
    case CheckResult::Passed:
        return "passed the load-time check";
    case CheckResult::Damaged:
        return "not a model file, or a damaged one: the load-time check found records outside "
               "the file or beyond the drawing tables";
    case CheckResult::WorkBudgetExceeded:
        return "refused by the load-time check: checking it takes more than " +
               Count(report.workLimit) + " steps";
    case CheckResult::FrameBudgetExceeded:
        return "refused by the load-time check: a frame would take " + Count(report.frameSteps) +
               " steps, more than the " + Count(kMaxFrameSteps) + " allowed";
    case CheckResult::TexelBudgetExceeded:
        return "refused by the load-time check: its skins resample to more than " +
               Count(kMaxUploadedTexels) + " texels";
    }
    // Reached only by a result that is none of the cases above.
    return "refused by the load-time check";
}

// Why LoadModelFile gave no image for a member: read again in a reading of its own.
std::string WhyNoImage(const char* name, bool onDisk, const std::string& folder,
                       const GameFolder* game) {
    // The load has already closed its reading, so this opens a new one and leaves it for the
    // caller to close. For a member that is not on disk, game must not be null.
    if (onDisk) {
        OpenLooseMembers(folder.c_str());
    } else {
        ReopenGameMembers(*game);
    }
    const MemberBytes member = ReadGameMember(name);
    std::string why;
    // The tests run from the plainest cause to the finest, and the length is tested before the
    // bytes are inspected as a model.
    if (member.bytes == nullptr) {
        why = onDisk ? "missing or unreadable" : "the game holds no member of that name";
    } else if (member.length < mdl::kHeaderFieldsEnd) {
        why = "not a model file: " + Count(member.length) + " bytes, shorter than a model's header";
    } else {
        why = CheckReason(InspectTextureImage(ModelFile{member.bytes, member.length}));
    }
    // The bytes are this function's to free; for a missing member the pointer is null, which free
    // accepts.
    std::free(member.bytes);
    return why;
}

} // namespace

void ReopenGameMembers(const GameFolder& game) {
    if (game.archivePath.empty()) {
        OpenLooseMembers(game.valveFolder.c_str());
    } else {
        OpenArchiveMembers();
    }
}

GivenModel ResolveGivenModel(const std::string& given) {
    GivenModel model;
    const std::size_t separator = LastSeparator(given);
    // "models/a.mdl" gives the folder "models", and a bare "a.mdl" gives ".". A separator in first
    // place needs its own case, since the text before it is empty.
    const std::string folder =
        separator == std::string::npos ? "." : (separator == 0 ? "/" : given.substr(0, separator));
    const std::string_view base = separator == std::string::npos
                                      ? std::string_view(given)
                                      : std::string_view(given).substr(separator + 1);
    // A name that ends in a separator has no base, so no folder is listed and it is taken as a
    // member's name.
    const std::string file = base.empty() ? std::string() : FileNamed(folder, base);
    if (!file.empty()) {
        model.onDisk = true;
        model.folder = folder;
        model.name = file;
    } else {
        // The whole text is kept, folders included, because a member goes by its path.
        model.name = given;
    }
    return model;
}

bool LoadGivenModel(ModelInstance& instance, const GivenModel& model, const GameFolder* game,
                    std::string& why, Skins skins) {
    // Tested before game is dereferenced below. The instance is released here too, so that it
    // holds nothing after this failure as after the others.
    if (!model.onDisk && game == nullptr) {
        ReleaseCharacter(instance);
        why = "no such file, and no game folder to find it in";
        return false;
    }
    const char* name = model.name.c_str();
    if (model.onDisk) {
        OpenLooseMembers(model.folder.c_str());
    } else {
        ReopenGameMembers(*game);
    }
    if (skins == Skins::Uploaded) {
        LoadCharacter(instance, name);
    } else {
        LoadCharacterWithoutSkins(instance, name);
    }
    CloseMembers();
    if (instance.usable) {
        return true;
    }

    char companion[kCompanionNameSize];
    // The instance still holds whatever did load, so the first piece it lacks tells where loading
    // stopped. This has to come before ReleaseCharacter. With both files there, only the check can
    // have refused it.
    if (!instance.header) {
        why = WhyNoImage(name, model.onDisk, model.folder, game);
    } else if (!instance.textureFile) {
        if (!CompanionName(name, "T.mdl", companion)) {
            why = "its name is too short or too long for its texture companion's";
        } else {
            why = std::string("its texture companion ") + companion + ": " +
                  WhyNoImage(companion, model.onDisk, model.folder, game);
        }
    } else {
        why = CheckReason(InspectCharacter(instance));
    }
    // Ends the reading that WhyNoImage may have opened.
    CloseMembers();
    ReleaseCharacter(instance);
    return false;
}

// All four tests come before the first write, so a refused choice leaves the instance as it was.
// Reads the header and texture file without testing them, so the model must have loaded as usable.
bool ApplyModelChoices(ModelInstance& instance, const ModelChoices& choices, std::string& why) {
    const ModelFile& header = instance.header;
    const std::int32_t sequences = FieldI32(header, mdl::kSequenceCount);
    const std::int32_t sequence = choices.sequence < 0 ? 0 : choices.sequence;
    if (sequence >= sequences) {
        why = "--sequence " + Count(sequence) + ": the model has " + Count(sequences) +
              " sequences (0.." + Count(sequences - 1) + ")";
        return false;
    }
    const std::int32_t families = FieldI32(instance.textureFile, mdl::kSkinFamilyCount);
    const std::int32_t skin = choices.skin < 0 ? 0 : choices.skin;
    // Skin 0 is accepted even when the model counts no skin families.
    if (skin > 0 && skin >= families) {
        why = "--skin " + Count(skin) + ": the model has " + Count(families) +
              " skin families (0.." + Count(families > 0 ? families - 1 : 0) + ")";
        return false;
    }
    // Every packed body number below the product of the sub-model counts chooses differently.
    std::int64_t bodies = 1;
    const std::int32_t parts = FieldI32(header, mdl::kBodyPartCount);
    // Sub-model counts of 2, 4 and 0 give 2 * 4 * 1 = 8 bodies, numbered 0 to 7. Once the product
    // passes INT32_MAX no 32-bit choice can reach it, and stopping there also keeps the 64-bit
    // product from overflowing.
    for (std::int32_t i = 0; i < parts && bodies <= INT32_MAX; ++i) {
        const std::int32_t models =
            ReadI32(TableRecord(header, mdl::kBodyPartOffset, mdl::kBodyPartSize, i) +
                    mdl::kBodyPartModelCount);
        bodies *= models > 1 ? models : 1;
    }
    const std::int32_t body = choices.body < 0 ? 0 : choices.body;
    if (body >= bodies) {
        why = "--body " + Count(body) + ": the model has " + Count(bodies) + " bodies (0.." +
              Count(bodies - 1) + ")";
        return false;
    }
    const std::uint8_t* record =
        TableRecord(header, mdl::kSequenceOffset, mdl::kSequenceSize, sequence);
    const std::int32_t group = ReadI32(record + mdl::kSequenceGroup);
    // A sequence of group 0 needs no companion. The upper bound is tested first, so that
    // groupFiles is not read past its end. Group 3 is reported as "...03.mdl".
    if (group > 0 && (group >= kMaxSequenceGroups || !instance.groupFiles[group])) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.mdl", int(group));
        why = "sequence " + Count(sequence) + " lies in its companion ..." + suffix +
              ", which is missing or cannot be read";
        return false;
    }

    for (std::int32_t slot = 0; slot < 4; ++slot) {
        PutController(instance, slot, 0.0f);
    }
    ChooseSequence(instance, sequence);
    instance.skin = skin;
    instance.body = body;
    return true;
}
