/*
 * Turns normals given in a bone's own frame into brightness and chrome coordinates. The light and
 * the chrome axes are rotated into that frame, so the normals need no transform. boneTransforms
 * must hold the current pose before PrepareLighting runs, and PrepareLighting must come before
 * LightVertex. Chrome axes are worked out on demand and reused while drawCounter stays the same.
 */
#include "model/lighting.h"

#include "model/model_file.h"
#include "model/skeleton.h"

std::int32_t lightAmbient = 32;
float lightShade = 192.0f;
Vec3 lightDirection{{0.0f, 0.0f, -1.0f}};
Vec3 lightColour{{1.0f, 1.0f, 1.0f}};

Vec3 boneLightDirections[kMaxBones];
std::int32_t chromeStamp[kMaxBones];
Vec3 chromeRight[kMaxBones];
Vec3 chromeUp[kMaxBones];

// Has to move off 0 before the first ChromeCoords, or the zeroed stamps would pass off all-zero
// axes as current.
std::int32_t drawCounter = 0;

namespace {

constexpr double kFlatShadeFactor = 0.8;
// Widens the lit side: only normals facing the light closer than 120 degrees darken.
constexpr double kWrapFactor = 1.5;
constexpr double kChromeScale = 32.0;
const Vec3 kChromeReference{{1.0f, 0.0f, 0.0f}};

double Dot(const Vec3& a, const Vec3& b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// 0 .. 64 for a unit normal: the reflection's position along one chrome axis.
std::int32_t ChromeCoordinate(const Vec3& normal, const Vec3& axis) {
    return static_cast<std::int32_t>((Dot(normal, axis) + 1.0) * kChromeScale);
}

} // namespace

void PrepareLighting(const ModelInstance& instance) {
    lightAmbient = 32;
    lightShade = 192.0f;
    lightDirection = Vec3{{0.0f, 0.0f, -1.0f}};
    lightColour = Vec3{{1.0f, 1.0f, 1.0f}};
    if (!instance.usable) {
        return;
    }
    const std::int32_t bones = FieldI32(instance.header, mdl::kBoneCount);
    for (std::int32_t i = 0; i < bones; ++i) {
        RotateByTranspose(lightDirection, boneTransforms[i], boneLightDirections[i]);
    }
}

float LightVertex(std::int32_t bone, std::int32_t flags, const Vec3& normal) {
    double illum = lightAmbient;
    if ((flags & mdl::kTextureFlatShade) != 0) {
        illum += kFlatShadeFactor * lightShade;
    } else {
        double cosine = static_cast<float>(Dot(normal, boneLightDirections[bone]));
        // A cosine above 1 would take off more than lightShade and push the result below the
        // ambient term.
        if (cosine > 1.0) {
            cosine = 1.0;
        }
        illum += lightShade;
        // lightDirection is the way the light travels, so a normal facing the light has cosine -1.
        // With ambient 32 and shade 192, cosine -1 keeps the full 224, 0 gives r = 1/3 and 160,
        // and 1 gives r = 1 and 32.
        const double r = (kWrapFactor - 1.0 + cosine) / kWrapFactor;
        if (r > 0.0) {
            illum -= lightShade * r;
        }
        if (illum <= 0.0) {
            return 0.0f;
        }
    }
    if (illum > 255.0) {
        illum = 255.0;
    }
    return static_cast<float>(illum * (1.0 / 255.0));
}

ChromeCoord ChromeCoords(const ModelInstance& instance, std::int32_t bone, const Vec3& normal) {
    const Matrix3x4& transform = boneTransforms[bone];
    if (chromeStamp[bone] != drawCounter) {
        // Axes seen from the character's origin, once per bone and draw.
        Vec3 toBone;
        for (int i = 0; i < 3; ++i) {
            toBone[i] = static_cast<float>(double(transform.m[i][3]) - instance.origin[i]);
        }
        VecNormalize(toBone);
        Vec3 up;
        // For a bone at the origin, or displaced from it only along x, this is zero and stays so
        // through VecNormalize; both coordinates then come out as 32.
        VecCross(toBone, kChromeReference, up);
        VecNormalize(up);
        Vec3 right;
        VecCross(toBone, up, right);
        VecNormalize(right);
        RotateByTranspose(up, transform, chromeUp[bone]);
        RotateByTranspose(right, transform, chromeRight[bone]);
        chromeStamp[bone] = drawCounter;
    }
    return {ChromeCoordinate(normal, chromeRight[bone]), ChromeCoordinate(normal, chromeUp[bone])};
}
