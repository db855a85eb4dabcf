#pragma once
// One fixed directional light with an ambient term, and chrome reflection coordinates; both
// computed in each bone's own frame.

#include <cstdint>

#include "model/math3d.h"
#include "model/model_instance.h"

extern std::int32_t lightAmbient;
extern float lightShade;
extern Vec3 lightDirection;
extern Vec3 lightColour;

extern Vec3 boneLightDirections[kMaxBones];
extern std::int32_t chromeStamp[kMaxBones];
extern Vec3 chromeRight[kMaxBones];
extern Vec3 chromeUp[kMaxBones];

// Counts character draws; keys the chrome cache.
extern std::int32_t drawCounter;

struct ChromeCoord {
    std::int32_t s;
    std::int32_t t;
};

void PrepareLighting(const ModelInstance& instance);
float LightVertex(std::int32_t bone, std::int32_t flags, const Vec3& normal);
ChromeCoord ChromeCoords(const ModelInstance& instance, std::int32_t bone, const Vec3& normal);
