#pragma once
// The one check of a character's images at load: every table, offset, count and index that
// posing, lighting and drawing will read must lie inside its image and inside the fixed
// capacities. After it has passed, the images are read in place without further checks.

#include "model/model_file.h"
#include "model/model_instance.h"

// The texture table, pixel blocks and palettes of an image that holds skins lie inside it.
bool CheckTextureImage(const ModelFile& file);
// Everything of the loaded character: main file, texture file and group files.
bool CheckCharacter(const ModelInstance& instance);
