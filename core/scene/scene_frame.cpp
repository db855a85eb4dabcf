#include "scene/scene_frame.h"

#include "model/gl_api.h"
#include "model/mesh_drawing.h"

CharacterPlacement characterPlacement[kCharacterCount]{};

namespace {

constexpr float kColourStep = 0.0039215689f; // 1/255 as a float

} // namespace

void FillCharacterPlacement() {
    for (int i = 0; i < kCharacterCount; ++i) {
        characterPlacement[i] = kCharacterTable[i].placement;
    }
}

ModelInstance& InstanceShown(const SceneLook& look) {
    return characterInstances[CharacterIndex(look.character)];
}

void ClearToBackground(const SceneLook& look) {
    glClearColor(float(look.red * double(kColourStep)), float(look.green * double(kColourStep)),
                 float(look.blue * double(kColourStep)), 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawPlacedCharacter(ModelInstance& instance, const CharacterPlacement& row, float scale,
                         std::int32_t head) {
    glPushMatrix();

    // Scaled first, then turned about x, then about y, then moved in front of the eye.
    glTranslatef(row.translation[0], row.translation[1], row.translation[2]);
    glRotatef(row.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(row.angleX, 1.0f, 0.0f, 0.0f);
    glScalef(scale, scale, scale);
    // Face culling is never enabled; only the mode is set.
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);

    PutBlend(instance, 0, 0.0f);
    PutBlend(instance, 1, 0.0f);
    if (head != kNoHead) {
        // The scientist's head, so that a choice made in the dialog shows at once.
        PutBodyValue(instance, 1, head);
    }
    RenderCharacter(instance);

    glPopMatrix();
}

void DrawScene(const SceneLook& look) {
    const int character = CharacterIndex(look.character);
    ClearToBackground(look);
    DrawPlacedCharacter(characterInstances[character], characterPlacement[character],
                        kStartUpModelScale, look.character == 0 ? look.head : kNoHead);
}
