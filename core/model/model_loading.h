#pragma once
// Loading a character's model files, asked for by their member names.

#include "model/model_file.h"
#include "model/model_instance.h"

// Whether loading uploads a character's skins (the scene) or leaves them in the image.
enum class Skins { Uploaded, Left };

// The member's image with its skins uploaded, or no image when the member is missing, short
// or its skins do not lie inside it.
ModelFile LoadModelFile(const char* path);
// The member's image, or no image; uploads nothing.
ModelFile LoadGroupFile(const char* path);
// Loads the main file, its texture companion when needed and its sequence-group companions,
// then checks them; the instance is usable only when every check passed.
void LoadCharacter(ModelInstance& instance, const char* path);
// The same, with nothing uploaded: for posing and lighting without GL.
void LoadCharacterWithoutSkins(ModelInstance& instance, const char* path);
// Frees the instance's images and marks it unusable.
void ReleaseCharacter(ModelInstance& instance);
