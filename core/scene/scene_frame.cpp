#include "display/scene_frame.h"

#include "model/gl_api.h"
#include "model/mesh_drawing.h"
#include "settings/plugin_settings.h"

CharacterPlacement characterPlacement[3]{};

namespace {

constexpr float kColourStep = 0.0039215689f; // 1/255 as a float
constexpr float kModelScale = 0.01f;         // model units to GL units

} // namespace

void FillCharacterPlacement() {
    characterPlacement[0] = {Vec3{{0.0f, -0.65f, -0.23f}}, 270.0f, -90.0f};   // scientist
    characterPlacement[1] = {Vec3{{-0.01f, -0.68f, -0.21f}}, 275.0f, -90.0f}; // guard
    characterPlacement[2] = {Vec3{{0.0f, -0.68f, -0.19f}}, 270.0f, -90.0f};   // g-man
}

ModelInstance& ActiveInstance() {
    return characterInstances[CharacterIndex(pluginSettings.model.load())];
}

void DrawSceneFrame() {
    // The dialog may change the settings meanwhile: one reading of each serves the frame.
    const std::int32_t red = pluginSettings.red.load();
    const std::int32_t green = pluginSettings.green.load();
    const std::int32_t blue = pluginSettings.blue.load();
    const std::int32_t model = pluginSettings.model.load();
    const std::int32_t head = pluginSettings.head.load();
    const int character = CharacterIndex(model);

    glClearColor(float(red * double(kColourStep)), float(green * double(kColourStep)),
                 float(blue * double(kColourStep)), 0.0f);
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
    if (model == 0) {
        // The scientist's head, so that a choice made in the dialog shows at once.
        PutBodyValue(instance, 1, head);
    }
    RenderCharacter(instance);

    glPopMatrix();
}
