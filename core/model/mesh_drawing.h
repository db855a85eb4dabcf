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
// Transforms the chosen sub-model's vertices and lights its normals into the tables above,
// as drawing does before its first GL call; makes no GL call itself.
void PrepareSubModel(ModelInstance& instance);
void RenderSubModel(ModelInstance& instance);
