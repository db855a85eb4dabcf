/*
 * Repeats only the file reads, pixel work and GL calls of loading characters, as a lower bound to
 * time real loading against. BuildLoadFloor does the searching once: it reads the whole archive,
 * finds each character's files in the directory and notes their offsets, lengths and skin sizes in
 * a LoadFloor. RunLoadFloor then follows those notes without looking anything up, so it needs a
 * floor for which BuildLoadFloor returned true and an archive that has not changed since.
 */
#include "tests/bench/load_floor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "model/gl_api.h"
#include "model/model_file.h"
#include "model/skin_upload.h"

namespace {

// An entry is a 56-byte name, then the member's offset at byte 56 and its length at byte 60.
constexpr std::size_t kEntrySize = 64;
constexpr std::size_t kNameSize = 56;

struct ArchiveImage {
    std::vector<std::uint8_t> bytes;
    std::int32_t directoryOffset = 0;
    std::int32_t directoryLength = 0;
};

// Linear search in which the first match wins. The result points into archive.bytes, so it is
// valid only while the archive image lives; on a miss, member is left as it was.
const std::uint8_t* FindMember(const ArchiveImage& archive, const std::string& name,
                               FloorMember& member) {
    // A trailing partial entry is ignored: a directory length of 100 gives one entry, not two.
    for (std::int32_t at = 0; at + std::int32_t(kEntrySize) <= archive.directoryLength;
         at += std::int32_t(kEntrySize)) {
        const std::uint8_t* entry = archive.bytes.data() + archive.directoryOffset + at;
        // The comparison ignores case and stops after 56 characters, so a name that fills its
        // field needs no terminator.
        if (strncasecmp(reinterpret_cast<const char*>(entry), name.c_str(), kNameSize) == 0) {
            member.offset = ReadI32(entry + kNameSize);
            member.length = ReadI32(entry + kNameSize + 4);
            return archive.bytes.data() + member.offset;
        }
    }
    return nullptr;
}

// Appends one member with its skins to the floor. On a miss it returns false and leaves both floor
// and *image untouched.
bool AddMember(const ArchiveImage& archive, const std::string& name, LoadFloor& floor,
               const std::uint8_t** image = nullptr) {
    FloorMember member{};
    const std::uint8_t* bytes = FindMember(archive, name, member);
    if (bytes == nullptr) {
        return false;
    }
    const ModelFile file{const_cast<std::uint8_t*>(bytes), member.length};
    const std::int32_t count = FieldI32(file, mdl::kTextureCount);
    const std::int32_t table = FieldI32(file, mdl::kTextureOffset);
    // A zero table offset means no skins, whatever the count says.
    for (std::int32_t i = 0; table != 0 && i < count; ++i) {
        const std::uint8_t* record = bytes + table + mdl::kTextureSize * i;
        FloorSkin skin{};
        skin.pixels = ReadI32(record + mdl::kTexturePixels);
        skin.width = ReadI32(record + mdl::kTextureWidth);
        skin.height = ReadI32(record + mdl::kTextureHeight);
        // Worked out here so that the timed run does not pay for it.
        skin.textureWidth = TextureSide(skin.width);
        skin.textureHeight = TextureSide(skin.height);
        member.skins.push_back(skin);
    }
    floor.members.push_back(member);
    if (image != nullptr) {
        *image = bytes;
    }
    return true;
}

// Resamples by nearest texel. For a skin 100 wide and a texture 128 wide, column 127 reads source
// column 12700 / 128 = 99, so the index stays inside the skin.
void WriteTexels(const std::uint8_t* member, const FloorSkin& skin) {
    std::int32_t column[256];
    std::int32_t row[256];
    for (std::int32_t j = 0; j < skin.textureWidth; ++j) {
        column[j] = j * skin.width / skin.textureWidth;
    }
    for (std::int32_t i = 0; i < skin.textureHeight; ++i) {
        // The division must come before the multiplication by width, so that the offset falls on a
        // row start. With height 100, texture height 64 and width 10, row 3 gives 300 / 64 = 4,
        // then 40; multiplying first would give 46, inside a row.
        row[i] = i * skin.height / skin.textureHeight * skin.width;
    }
    const std::uint8_t* pixels = member + skin.pixels;
    // The palette, three bytes per colour, directly follows the pixels.
    const std::uint8_t* palette = pixels + std::size_t(skin.width) * skin.height;
    auto* image = static_cast<std::uint8_t*>(
        std::malloc(std::size_t(skin.textureWidth) * skin.textureHeight * 4));
    std::uint8_t* texel = image;
    for (std::int32_t i = 0; i < skin.textureHeight; ++i) {
        for (std::int32_t j = 0; j < skin.textureWidth; ++j, texel += 4) {
            const std::uint8_t* colour = palette + 3 * pixels[row[i] + column[j]];
            texel[0] = colour[0];
            texel[1] = colour[1];
            texel[2] = colour[2];
            texel[3] = 255;
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, skin.textureWidth, skin.textureHeight, GL_RGBA,
                      GL_UNSIGNED_BYTE, image);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLU has read the image by the time gluBuild2DMipmaps returns, so the buffer can go.
    std::free(image);
}

} // namespace

bool BuildLoadFloor(const std::string& archivePath, const std::vector<std::string>& mainFiles,
                    LoadFloor& floor) {
    floor = LoadFloor{};
    floor.archive = archivePath;
    ArchiveImage archive;
    std::ifstream in(archivePath, std::ios::binary);
    archive.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An archive that could not be opened leaves no bytes and ends here too.
    if (archive.bytes.size() < 12) {
        return false;
    }
    archive.directoryOffset = ReadI32(archive.bytes.data() + 4);
    archive.directoryLength = ReadI32(archive.bytes.data() + 8);
    floor.directoryOffset = archive.directoryOffset;
    floor.directoryLength = archive.directoryLength;

    for (const std::string& path : mainFiles) {
        const std::uint8_t* main = nullptr;
        if (!AddMember(archive, path, floor, &main)) {
            return false;
        }
        // Drops the four characters of the extension: "models/scientist.mdl" becomes
        // "models/scientist".
        const std::string stem = path.substr(0, path.size() - 4);
        // A main file without textures must have a companion file that holds them.
        if (ReadI32(main + mdl::kTextureCount) == 0 && !AddMember(archive, stem + "T.mdl", floor)) {
            return false;
        }
        const std::int32_t groups = ReadI32(main + mdl::kSequenceGroupCount);
        // Numbering starts at 1: three groups add the files ending in 01.mdl and 02.mdl.
        for (std::int32_t g = 1; g < groups; ++g) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%02d.mdl", int(g));
            if (!AddMember(archive, stem + suffix, floor)) {
                return false;
            }
        }
    }
    // RunLoadFloor keeps its blocks in an array of this fixed size.
    return floor.members.size() <= kMaxFloorMembers;
}

void RunLoadFloor(const LoadFloor& floor) {
    std::uint8_t* blocks[kMaxFloorMembers] = {};
    std::FILE* file = std::fopen(floor.archive.c_str(), "rb");
    std::uint8_t header[12];
    std::size_t got = std::fread(header, 1, sizeof header, file);
    auto* directory = static_cast<std::uint8_t*>(std::malloc(std::size_t(floor.directoryLength)));
    std::fseek(file, floor.directoryOffset, SEEK_SET);
    got += std::fread(directory, 1, std::size_t(floor.directoryLength), file);
    std::size_t index = 0;
    for (const FloorMember& member : floor.members) {
        auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::size_t(member.length)));
        std::fseek(file, member.offset, SEEK_SET);
        got += std::fread(bytes, 1, std::size_t(member.length), file);
        for (const FloorSkin& skin : member.skins) {
            WriteTexels(bytes, skin);
        }
        blocks[index++] = bytes;
    }
    std::fclose(file);
    // The members' blocks are held together until all are loaded, and only then freed.
    for (std::size_t i = 0; i < index; ++i) {
        std::free(blocks[i]);
    }
    std::free(directory);
    if (got == 0) {
        std::abort(); // the archive went away while measuring
    }
}
