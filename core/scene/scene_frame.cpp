#include "scene/scene_frame.h"

#include "model/gl_api.h"
#include "model/mesh_drawing.h"

CharacterPlacement characterPlacement[kCharacterCount]{};

namespace {

constexpr float kColourStep = 0.0039215689f; // 1/255 as a float
constexpr float kModelScale = 0.01f;         // model units to GL units

} // namespace

void FillCharacterPlacement() {
    for (int i = 0; i < kCharacterCount; ++i) {
        characterPlacement[i] = kCharacterTable[i].placement;
    }
}

ModelInstance& InstanceShown(const SceneLook& look) {
    return characterInstances[CharacterIndex(look.character)];
}

void DrawScene(const SceneLook& look) {
    const int character = CharacterIndex(look.character);
    glClearColor(float(look.red * double(kColourStep)), float(look.green * double(kColourStep)),
                 float(look.blue * double(kColourStep)), 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();

    // Scaled first, then turned about x, then about y, then moved in front of the eye.
    const CharacterPlacement& row = characterPlacement[character];
    glTranslatef(row.translation[0], row.translation[1], row.translation[2]);
    glRotatef(row.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(row.angleX, 1.0f, 0.0f, 0.0f);
    glScalef(kModelScale, kModelScale, kModelScale);
    // Face culling is never enabled; only the mode is set.
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);

    ModelInstance& instance = characterInstances[character];
    PutBlend(instance, 0, 0.0f);
    PutBlend(instance, 1, 0.0f);
    if (look.character == 0) {
        // The scientist's head, so that a choice made in the dialog shows at once.
        PutBodyValue(instance, 1, look.head);
    }
    RenderCharacter(instance);

    glPopMatrix();
}
