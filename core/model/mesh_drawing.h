#pragma once
// Drawing a posed, lit character as textured triangle strips and fans.

#include <cstdint>

#include "model/lighting.h"
#include "model/math3d.h"
#include "model/model_file.h"
#include "model/model_instance.h"

extern Vec3 transformedVertices[kMaxVertices];
extern Vec3 lightValues[kMaxNormals];
extern ChromeCoord chromeTexCoords[kMaxNormals];

// Walks a mesh's triangle command stream: begin(fan) for each strip (false) or fan (true),
// corner(cells) for each of its corners with the address of its four cells (vertex index,
// normal index, s, t), then end(); until a count cell of 0.
template <typename Begin, typename Corner, typename End>
void WalkTriangleCommands(const std::uint8_t* cell, Begin begin, Corner corner, End end) {
    std::int32_t count = ReadI16(cell);
    cell += 2;
    while (count != 0) {
        begin(count < 0);
        count = count < 0 ? -count : count;
        for (std::int32_t i = 0; i < count; ++i, cell += 8) {
            corner(cell);
        }
        end();
        count = ReadI16(cell);
        cell += 2;
    }
}

// Draws nothing for an instance that is not usable.
void RenderCharacter(ModelInstance& instance);
void SelectSubModel(ModelInstance& instance, std::int32_t bodyPart);
// Transforms the chosen sub-model's vertices into transformedVertices with the current bone
// transforms; returns their count. Makes no GL call.
std::int32_t TransformSubModelVertices(const ModelInstance& instance);
// Transforms the chosen sub-model's vertices and lights its normals into the tables above,
// as drawing does before its first GL call; makes no GL call itself.
void PrepareSubModel(ModelInstance& instance);
void RenderSubModel(ModelInstance& instance);
