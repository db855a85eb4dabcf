#pragma once
// A plain-text listing of a loaded character, for choosing its sequence, skin and body.

#include <string>

#include "model/model_instance.h"

// One line per item, under the headings "sequences", "body parts", "skins", "controllers"
// and "mouth": each sequence's index, label, frame count and frame rate; each body part's
// name and sub-model count; the skin families and textures; each bone controller's slot,
// kind and range; and whether the character has a mouth to sing with. Empty for an
// instance that is not usable.
std::string DescribeModel(const ModelInstance& instance);
