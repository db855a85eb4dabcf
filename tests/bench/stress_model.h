#pragma once
// The heaviest character the fixed tables allow: 128 bones in one deep chain, four bone
// controllers and the mouth, a looping sequence of four blends with every rotation channel
// animated, and one sub-model of 2048 vertices and 2048 normals drawn as about 4000 triangles in
// strips and fans, over a lit, a chrome and a flat-shaded mesh.

#include "tools/modelwriter/model_writer.h"

inline constexpr const char* kStressModelPath = "models/stress.mdl";

modelwriter::ModelDesc StressModel();
