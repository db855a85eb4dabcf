// The listing a user chooses a sequence, skin and body from.
#include "model/model_info.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/model/small_models.h"
#include "tests/core/model/test_character.h"

namespace {

using namespace modelwriter;

// The small model with a second, 25-frame sequence at 12.5 frames per second, a second body
// part of three heads, two skin families and a neck controller in slot 0.
ModelDesc RicherModel() {
    ModelDesc desc = SmallModel();
    SequenceDesc walk = desc.sequences[0];
    walk.label = "walk";
    walk.fps = 12.5f;
    walk.frameCount = 25;
    desc.sequences.push_back(walk);
    // The rotation type and the loop bit give the words "turns about x" and "wraps around" in the
    // listing, and the last value is the slot number it shows.
    desc.controllers.push_back({1, mdl::kTypeRotateX | mdl::kTypeLoop, 0, 360, 0});
    // The copy keeps the first part's weight of 1, which is why both parts are listed with weight
    // 1 although their sub-model counts differ.
    BodyPartDesc heads = desc.bodyParts[0];
    heads.name = "heads";
    heads.subModels = {heads.subModels[0], heads.subModels[0], heads.subModels[0]};
    desc.bodyParts.push_back(heads);
    desc.skinFamilies = {{0}, {0}};
    return desc;
}

bool Has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

TEST(ModelInfo, ListsSequencesBodyPartsSkinsControllersAndMouth) {
    TestCharacter character(RicherModel());
    const std::string info = DescribeModel(character.instance());
    const char* expected[] = {
        "sequences: 2 (--sequence 0..1)\n",
        "  0  idle                 3 frames at 10 frames per second\n",
        "  1  walk                 25 frames at 12.5 frames per second\n",
        "body parts: 2\n",
        "  0  body                 1 sub-model, weight 1 in --body\n",
        "  1  heads                3 sub-models, weight 1 in --body\n",
        "skins: 2 families (--skin 0..1), 1 texture\n",
        "controllers: 2\n",
        "  0  mouth    turns about z, -30..30\n",
        "  1  slot 0   turns about x, 0..360, wraps around\n",
        "mouth: yes, it sings\n",
    };
    // Each search starts where the previous line was found, so the lines must come in this order.
    // Other text may stand between them.
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = info.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << info;
        at = found;
    }
}

TEST(ModelInfo, SaysWhenThereIsNoMouth) {
    ModelDesc desc = SmallModel();
    // Moving the one controller to another slot is enough to lose the mouth: the slot decides,
    // while axis and range stay as they were.
    desc.controllers[0].slot = 2;
    TestCharacter character(desc);
    const std::string info = DescribeModel(character.instance());
    EXPECT_TRUE(Has(info, "mouth: none, it will not sing\n")) << info;
    EXPECT_TRUE(Has(info, "  0  slot 2   turns about z")) << info;
}

// Names are shown as far as they are printable text; an empty one as a dash.
TEST(ModelInfo, ShowsOnlyPrintableNames) {
    ModelDesc desc = SmallModel();
    // Each unprintable byte becomes one question mark, so the name keeps its length of six. The
    // padding is counted on the shown text: the frame count starts 21 characters after the start
    // of the name, as it does for "idle".
    desc.sequences[0].label = "sing\x01\x7f";
    desc.bodyParts[0].name = "";
    TestCharacter character(desc);
    const std::string info = DescribeModel(character.instance());
    EXPECT_TRUE(Has(info, "  0  sing??               3 frames")) << info;
    EXPECT_TRUE(Has(info, "  0  -                    1 sub-model")) << info;
}

TEST(ModelInfo, UnusableCharacterListsNothing) {
    TestCharacter character(SmallModel());
    // The model behind the character is intact, so the empty text follows from the flag alone.
    character.instance().usable = false;
    EXPECT_EQ(DescribeModel(character.instance()), "");
}

} // namespace
