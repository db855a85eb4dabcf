#pragma once
// Drawing a posed, lit character as textured triangle strips and fans.

#include <cstdint>

#include "model/lighting.h"
#include "model/math3d.h"
#include "model/model_instance.h"

extern Vec3 transformedVertices[kMaxVertices];
extern Vec3 lightValues[kMaxNormals];
extern ChromeCoord chromeTexCoords[kMaxNormals];

// Draws nothing for an instance that is not usable.
void RenderCharacter(ModelInstance& instance);
void SelectSubModel(ModelInstance& instance, std::int32_t bodyPart);
void RenderSubModel(ModelInstance& instance);
