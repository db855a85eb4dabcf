#pragma once
// A character the user names: a member of the game (for example "models/hgrunt.mdl") or a
// model file on disk whose companions ("...T.mdl", "...01.mdl") lie beside it. Either is
// loaded, checked and set up by the same code as the three characters; what keeps it from
// being drawn is told in one line.

#include <cstdint>
#include <string>

#include "game/game_folder.h"
#include "model/model_instance.h"
#include "model/model_loading.h"

// A fresh reading of the game's members for one more character, the game's archive (if it
// has one) being open already (OpenGameMembers): so that characters that share files each
// read them. CloseMembers ends it.
void ReopenGameMembers(const GameFolder& game);

// A name as given, resolved: a file on disk when its folder (the current one for a bare
// name) holds a file named like it, letter case ignored; otherwise a member of the game.
struct GivenModel {
    bool onDisk = false;
    std::string folder; // the file's folder, when on disk
    std::string name;   // the file's name in that folder, as it is spelt there; or the member
};
GivenModel ResolveGivenModel(const std::string& given);

// Loads the model with its companions, from the file's folder or from the game's members
// (game null: there is no game to look members up in). True when it is usable; otherwise
// the instance holds nothing and why is one line saying what is wrong: missing, not a
// model, refused by the load-time check, or a companion that is missing or refused.
// With Skins::Left nothing is uploaded, and no GL context is needed.
bool LoadGivenModel(ModelInstance& instance, const GivenModel& model, const GameFolder* game,
                    std::string& why, Skins skins = Skins::Uploaded);

// What the user chose of a loaded model; -1 keeps the default (sequence 0, skin 0, body 0).
struct ModelChoices {
    std::int32_t sequence = -1;
    std::int32_t skin = -1;
    std::int32_t body = -1;
};

// Every controller at 0, then the chosen sequence, skin family and packed body number.
// False with one line in why when a choice lies outside what the model has; the sequence's
// companion must have been found, so that the sequence moves.
bool ApplyModelChoices(ModelInstance& instance, const ModelChoices& choices, std::string& why);
