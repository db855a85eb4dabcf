#include "model/mesh_drawing.h"

#include "model/gl_api.h"
#include "model/model_file.h"
#include "model/skeleton.h"

Vec3 transformedVertices[kMaxVertices];
Vec3 lightValues[kMaxNormals];
ChromeCoord chromeTexCoords[kMaxNormals];

namespace {

// The texture modes are handed to glTexEnvf as floats.
constexpr GLfloat kModulateMode = 8448.0f; // GL_MODULATE
constexpr GLfloat kReplaceMode = 7681.0f;  // GL_REPLACE

// The skins of one draw: the texture table and the row of the skin table in use.
struct SkinChoice {
    const std::uint8_t* textures;
    const std::uint8_t* row;
};

SkinChoice ChooseSkins(const ModelInstance& instance) {
    const ModelFile& file = instance.textureFile;
    const std::int32_t families = FieldI32(file, mdl::kSkinFamilyCount);
    const std::int32_t references = FieldI32(file, mdl::kSkinReferenceCount);
    const std::int32_t family = (instance.skin > 0 && instance.skin < families) ? instance.skin : 0;
    return {file.bytes + FieldI32(file, mdl::kTextureOffset),
            file.bytes + FieldI32(file, mdl::kSkinOffset) + 2 * references * family};
}

const std::uint8_t* MeshTexture(const SkinChoice& skins, const std::uint8_t* mesh) {
    const std::int32_t reference = ReadI32(mesh + mdl::kMeshSkinReference);
    const std::int32_t texture = ReadI16(skins.row + 2 * reference);
    return skins.textures + mdl::kTextureSize * texture;
}

// One strip or fan after another, until a count cell of 0.
void DrawCommands(const std::uint8_t* cell, bool chrome, float sScale, float tScale) {
    std::int32_t count = ReadI16(cell);
    cell += 2;
    while (count != 0) {
        if (count < 0) {
            glBegin(GL_TRIANGLE_FAN);
            count = -count;
        } else {
            glBegin(GL_TRIANGLE_STRIP);
        }
        for (std::int32_t i = 0; i < count; ++i, cell += 8) {
            const std::int32_t vertex = ReadI16(cell);
            const std::int32_t normal = ReadI16(cell + 2);
            if (chrome) {
                // The stored s and t cells are passed over; the reflection decides.
                const ChromeCoord& st = chromeTexCoords[normal];
                glTexCoord2f(GLfloat(double(st.s) * sScale), GLfloat(double(st.t) * tScale));
            } else {
                glTexCoord2f(GLfloat(double(ReadI16(cell + 4)) * sScale),
                             GLfloat(double(ReadI16(cell + 6)) * tScale));
            }
            const Vec3& colour = lightValues[normal];
            glColor4f(colour[0], colour[1], colour[2], 1.0f);
            const Vec3& point = transformedVertices[vertex];
            glVertex3f(point[0], point[1], point[2]);
        }
        glEnd();
        count = ReadI16(cell);
        cell += 2;
    }
}

} // namespace

void RenderCharacter(ModelInstance& instance) {
    if (!instance.usable) {
        return;
    }
    // Counted modulo 2^32: a long-running plug-in passes the largest int32.
    drawCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(drawCounter) + 1u);
    const std::int32_t bodyParts = FieldI32(instance.header, mdl::kBodyPartCount);
    if (bodyParts == 0) {
        return;
    }

    glPushMatrix();
    glTranslatef(instance.origin[0], instance.origin[1], instance.origin[2]);
    glRotatef(instance.angles[1], 0.0f, 0.0f, 1.0f);
    glRotatef(instance.angles[0], 0.0f, 1.0f, 0.0f);
    glRotatef(instance.angles[2], 1.0f, 0.0f, 0.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kModulateMode);

    PoseSkeleton(instance);
    PrepareLighting(instance);
    for (std::int32_t part = 0; part < bodyParts; ++part) {
        SelectSubModel(instance, part);
        RenderSubModel(instance);
    }

    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kReplaceMode);
    glPopMatrix();
}

void SelectSubModel(ModelInstance& instance, std::int32_t bodyPart) {
    const ModelFile& header = instance.header;
    if (bodyPart < 0 || bodyPart >= FieldI32(header, mdl::kBodyPartCount)) {
        bodyPart = 0;
    }
    const std::uint8_t* part =
        TableRecord(header, mdl::kBodyPartOffset, mdl::kBodyPartSize, bodyPart);
    const std::int32_t count = ReadI32(part + mdl::kBodyPartModelCount);
    const std::int32_t base = ReadI32(part + mdl::kBodyPartBase);
    // A body part without a weight or alternatives has only its first sub-model to show.
    const std::int32_t choice = (count < 1 || base < 1) ? 0 : (instance.body / base) % count;
    instance.subModel = ReadI32(part + mdl::kBodyPartModelOffset) + mdl::kSubModelSize * choice;
}

void PrepareSubModel(ModelInstance& instance) {
    const std::uint8_t* image = instance.header.bytes;
    const std::uint8_t* subModel = image + instance.subModel;
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::int32_t vertexCount = ReadI32(subModel + mdl::kSubModelVertexCount);
    // Tables are addressed by offset and reached only for the records they hold: an empty
    // table's offset may point anywhere.
    const std::int32_t meshes = ReadI32(subModel + mdl::kSubModelMeshOffset);
    const std::int32_t vertexBones = ReadI32(subModel + mdl::kSubModelVertexBoneOffset);
    const std::int32_t vertices = ReadI32(subModel + mdl::kSubModelVertexOffset);
    const std::int32_t normalBones = ReadI32(subModel + mdl::kSubModelNormalBoneOffset);
    const std::int32_t normals = ReadI32(subModel + mdl::kSubModelNormalOffset);
    // Without meshes no skin is read, and a file without them need not hold skin tables at
    // the offsets its header states.
    const SkinChoice skins = meshCount > 0 ? ChooseSkins(instance) : SkinChoice{};

    // Every vertex is transformed and every normal lit once, however many corners use it.
    for (std::int32_t v = 0; v < vertexCount; ++v) {
        TransformPoint(ReadVec3(image + vertices + 12 * v), boneTransforms[image[vertexBones + v]],
                       transformedVertices[v]);
    }

    // The meshes' normals follow one another in the normal table, in mesh order.
    std::int32_t k = 0;
    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = image + meshes + mdl::kMeshSize * m;
        const std::int32_t flags = ReadI32(MeshTexture(skins, mesh) + mdl::kTextureFlags);
        const std::int32_t normalCount = ReadI32(mesh + mdl::kMeshNormalCount);
        for (std::int32_t n = 0; n < normalCount; ++n, ++k) {
            const std::int32_t bone = image[normalBones + k];
            const Vec3 normal = ReadVec3(image + normals + 12 * k);
            const float light = LightVertex(bone, flags, normal);
            if ((flags & mdl::kTextureChrome) != 0) {
                chromeTexCoords[k] = ChromeCoords(instance, bone, normal);
            }
            lightValues[k] =
                Vec3{{float(double(lightColour[0]) * light), float(double(lightColour[1]) * light),
                      float(double(lightColour[2]) * light)}};
        }
    }
}

void RenderSubModel(ModelInstance& instance) {
    PrepareSubModel(instance);

    const std::uint8_t* image = instance.header.bytes;
    const std::uint8_t* subModel = image + instance.subModel;
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::int32_t meshes = ReadI32(subModel + mdl::kSubModelMeshOffset);
    const SkinChoice skins = meshCount > 0 ? ChooseSkins(instance) : SkinChoice{};

    // Face culling is never enabled, so both sides of every triangle are drawn.
    glCullFace(GL_FRONT);

    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = image + meshes + mdl::kMeshSize * m;
        const std::uint8_t* texture = MeshTexture(skins, mesh);
        // Coordinates are in texels of the skin's own size, not of the uploaded image.
        const float sScale = float(1.0 / ReadI32(texture + mdl::kTextureWidth));
        const float tScale = float(1.0 / ReadI32(texture + mdl::kTextureHeight));
        glBindTexture(GL_TEXTURE_2D, GLuint(ReadI32(texture + mdl::kTexturePixels)));
        const bool chrome = (ReadI32(texture + mdl::kTextureFlags) & mdl::kTextureChrome) != 0;
        DrawCommands(image + ReadI32(mesh + mdl::kMeshCommandOffset), chrome, sScale, tScale);
    }
}
