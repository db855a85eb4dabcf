#include "model/model_loading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/member_source.h"
#include "model/model_check.h"
#include "model/skin_upload.h"

namespace {

// Companion names are built in a buffer of this size.
constexpr std::size_t kNameSize = 256;
// The last four characters of a main file's name (".mdl") give way to a companion's suffix.
constexpr std::size_t kReplacedTail = 4;

// The member's bytes in one heap block of exactly its length, or no image (see
// ReadGameMember for when).
ModelFile ReadMember(const char* path) {
    const MemberBytes member = ReadGameMember(path);
    return {member.bytes, member.length};
}

void FreeImage(ModelFile& file) {
    std::free(file.bytes);
    file = {};
}

// Uploads every skin in table order. The pixel and palette addresses are taken from the record
// before the upload puts the texture's name in place of its pixel offset; count and offset are
// read once, as a record may overlap the header fields that hold them.
void UploadSkins(ModelFile& file, std::int32_t count, std::int32_t offset) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* record = file.bytes + offset + mdl::kTextureSize * i;
        const std::size_t width = std::size_t(ReadI32(record + mdl::kTextureWidth));
        const std::size_t height = std::size_t(ReadI32(record + mdl::kTextureHeight));
        const std::uint8_t* pixels = file.bytes + ReadI32(record + mdl::kTexturePixels);
        const std::uint8_t* palette = pixels + width * height;
        UploadSkin(record, pixels, palette);
    }
}

// path with its last four characters replaced by the companion's suffix; false when the path
// is too short to have them or the name does not fit the buffer.
bool CompanionName(const char* path, const char* suffix, char (&name)[kNameSize]) {
    const std::size_t length = std::strlen(path);
    if (length < kReplacedTail || length - kReplacedTail + std::strlen(suffix) >= kNameSize) {
        return false;
    }
    std::snprintf(name, kNameSize, "%.*s%s", int(length - kReplacedTail), path, suffix);
    return true;
}

// The member's image, its skins checked and, when asked, uploaded; or no image.
ModelFile LoadSkinFile(const char* path, Skins skins) {
    ModelFile file = ReadMember(path);
    if (!file) {
        return file;
    }
    // The header says whether the file holds skins; a file too short for it holds nothing usable.
    if (file.length < mdl::kHeaderFieldsEnd) {
        FreeImage(file);
        return file;
    }
    const std::int32_t count = FieldI32(file, mdl::kTextureCount);
    const std::int32_t offset = FieldI32(file, mdl::kTextureOffset);
    if (offset != 0 && count > 0) {
        if (!CheckTextureImage(file)) {
            FreeImage(file);
            return file;
        }
        if (skins == Skins::Uploaded) {
            UploadSkins(file, count, offset);
        }
    }
    return file;
}

// Loads the main file, its texture companion when needed and its sequence-group companions,
// then checks them.
void LoadCharacterFiles(ModelInstance& instance, const char* path, Skins skins) {
    ReleaseCharacter(instance);
    instance.origin = Vec3{};
    instance.angles = Vec3{};
    instance.body = 0;
    instance.skin = 0;
    if (path == nullptr) {
        return;
    }

    instance.header = LoadSkinFile(path, skins);
    if (!instance.header) {
        return;
    }
    char name[kNameSize];
    if (FieldI32(instance.header, mdl::kTextureCount) == 0) {
        if (!CompanionName(path, "T.mdl", name)) {
            return;
        }
        instance.textureFile = LoadSkinFile(name, skins);
    } else {
        instance.textureFile = instance.header;
    }

    const std::int32_t groups = FieldI32(instance.header, mdl::kSequenceGroupCount);
    if (groups > kMaxSequenceGroups) {
        return; // more companions than slots: not usable
    }
    for (std::int32_t g = 1; g < groups; ++g) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.mdl", int(g));
        if (!CompanionName(path, suffix, name)) {
            return;
        }
        instance.groupFiles[g] = LoadGroupFile(name);
    }
    instance.usable = CheckCharacter(instance);
}

} // namespace

ModelFile LoadModelFile(const char* path) {
    return LoadSkinFile(path, Skins::Uploaded);
}

ModelFile LoadGroupFile(const char* path) {
    return ReadMember(path);
}

void LoadCharacter(ModelInstance& instance, const char* path) {
    LoadCharacterFiles(instance, path, Skins::Uploaded);
}

void LoadCharacterWithoutSkins(ModelInstance& instance, const char* path) {
    LoadCharacterFiles(instance, path, Skins::Left);
}

void ReleaseCharacter(ModelInstance& instance) {
    // The texture file is often the main file itself.
    if (instance.textureFile.bytes == instance.header.bytes) {
        instance.textureFile = {};
    }
    FreeImage(instance.textureFile);
    FreeImage(instance.header);
    for (ModelFile& group : instance.groupFiles) {
        FreeImage(group);
    }
    instance.usable = false;
}
