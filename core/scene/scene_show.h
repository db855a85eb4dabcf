#pragma once
// What one picture shows: one of the three characters as start-up shows it, or characters
// framed from their own extents on a stage: a model the user names, one of the three with
// --fit, or several side by side. A front-end sets the show up once, then steps and draws it
// every frame, as it would the start-up scene.

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_folder.h"
#include "scene/character_framing.h"
#include "scene/character_stage.h"
#include "scene/given_model.h"
#include "scene/scene_look.h"
#include "scene/waveform_block.h"

// One character of a show: one of the three (0 scientist, 1 guard, 2 g-man), or a model
// named as the user gave it (a member of the game or a file on disk).
struct ShowSubject {
    int character = -1; // 0..2, or -1 for the model
    std::string model;
};

// The subject's name for people and file names: the character's, or the model's file name
// without its folder and its ".mdl" (whatever its letter case).
std::string SubjectName(const ShowSubject& subject);

struct ShowRequest {
    std::vector<ShowSubject> subjects; // one, or with together up to kMaxStageCharacters
    bool together = false;             // side by side in one picture
    bool fit = false;                  // the three framed from their extents as models are
    ModelChoices choices;              // sequence, skin and body of the named models
    std::int32_t width = 0;            // the picture, in pixels
    std::int32_t height = 0;
    SceneLook look; // background, mouth scale and the scientist's head; its character is
                    // set to the first subject's (the row whose loudness divisor is used)
};

struct Show {
    bool staged = false;
    SceneLook look;
    PictureView view; // the start-up scene's view (not staged)
    Stage stage;
};

// Sets the show up in a current GL context prepared for the picture (PrepareDrawing), with
// the game's members open (OpenGameMembers) when there is a game (game null: named files
// only). Loads every subject, closes the members and the archive file, lays the stage out
// or sets the start-up view, and leaves the viewport and projection of the first frame.
// False with one line in why naming the subject and what is wrong; notes gets a line for
// every character that has no mouth and will not sing.
bool SetUpShow(Show& show, const ShowRequest& request, const GameFolder* game, std::string& why,
               std::vector<std::string>& notes);

// One frame's motion and one frame's drawing (the start-up scene's own steps when not
// staged).
void StepShow(Show& show, const WaveformBlock& block, float elapsedSeconds);
void DrawShow(Show& show);

// Lets every character of the show go, and what ReleaseScene lets go.
void ReleaseShow(Show& show);

// The listing of a named model (model_info.h) without GL: loaded with its skins left in its
// files, from its file on disk or from the game's open members. False with one line in why.
bool DescribeGivenModel(const std::string& given, const GameFolder* game, std::string& listing,
                        std::string& why);
