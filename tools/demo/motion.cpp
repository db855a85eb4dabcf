/*
 * Computes poses from a few sine waves and an arm gesture, then packs them for the model format.
 * MakeSequence walks every bone, channel and frame, asks ChannelDelta for the offset from the rest
 * pose, turns it into integer steps and hands each moving channel to EncodeRuns. All waves
 * complete whole cycles over the loop, so the last frame matches the first.
 */
#include "tools/demo/motion.h"

#include <cmath>

#include "tools/demo/rig.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Arm gesture over one loop: rest, rise, hold, fall, rest. The holds give runs that store
// fewer values than the frames they cover.
double Gesture(double x) {
    // Wraps the phase into one loop: at phase 0.5 the last frame asks for 1.5 and gets the value
    // of 0.5, the same as frame 0.
    x -= std::floor(x);
    // Starts and ends with zero slope, so the arm does not jerk at the edges of a hold.
    const auto ease = [](double t) { return t * t * (3 - 2 * t); };
    if (x < 0.2) {
        return 0;
    }
    if (x < 0.35) {
        return ease((x - 0.2) / 0.15);
    }
    if (x < 0.6) {
        return 1;
    }
    if (x < 0.75) {
        return 1 - ease((x - 0.6) / 0.15);
    }
    return 0;
}

// The value of one channel at one frame, in radians or model units, relative to its default.
double ChannelDelta(const MotionStyle& m, double headTurn, int bone, int channel, int frame) {
    // Dividing by frames - 1 puts the last frame exactly at 1. A single frame stays at 0 and
    // avoids a division by zero.
    const double x = m.frames > 1 ? double(frame) / (m.frames - 1) : 0.0;
    const double p = 2 * kPi * x;
    const double left = m.armLift[0] * Gesture(x + m.armPhase[0]);
    const double right = m.armLift[1] * Gesture(x + m.armPhase[1]);
    // Folds bone and channel into one key, which is unique as long as channel is 0 to 5: 0 to 2
    // are positions, 3 to 5 rotations about x, y and z. Unlisted pairs stay at rest.
    switch (bone * 6 + channel) {
    case kPelvis * 6 + 2:
        return m.bob * std::sin(2 * p);
    case kPelvis * 6 + 5:
        return 0.5 * m.sway * std::sin(p);
    case kSpine * 6 + 3:
        return m.sway * std::sin(p);
    case kChest * 6 + 4:
        // Ranges from -breath to 0, so the chest leans to one side of its rest pose only.
        return -m.breath * (0.5 + 0.5 * std::sin(2 * p));
    case kNeck * 6 + 4:
        return 0.5 * m.nod * std::sin(2 * p + 1);
    case kHead * 6 + 3:
        return 0.8 * m.sway * std::sin(p + 0.5);
    case kHead * 6 + 4:
        return m.nod * std::sin(2 * p);
    case kHead * 6 + 5:
        // The only place where the blends of a sequence differ.
        return m.look * std::sin(p) + m.lookBias + headTurn;
    // Arms hang a little away from the body and swing forwards and out with the gesture.
    case kLeftUpperArm * 6 + 3:
        // The x rotation is mirrored between the arms, hence the opposite signs on the right; the
        // y rotation is the same for both.
        return 0.12 + 0.5 * left;
    case kLeftUpperArm * 6 + 4:
        return -0.35 * left;
    case kLeftForearm * 6 + 4:
        return -0.15 - 0.6 * left;
    case kRightUpperArm * 6 + 3:
        return -0.12 - 0.5 * right;
    case kRightUpperArm * 6 + 4:
        return -0.35 * right;
    case kRightForearm * 6 + 4:
        return -0.15 - 0.6 * right;
    default:
        return 0;
    }
}

} // namespace

// Each run holds some changing values followed by an optional hold of the last one. For 0 0 0 5 6
// 6 the first run stores 0 and covers 3 frames, the second stores 5 and 6 and covers 3. Empty
// input gives no runs.
std::vector<modelwriter::AnimRun> EncodeRuns(const std::vector<std::int16_t>& values) {
    std::vector<modelwriter::AnimRun> runs;
    std::size_t i = 0;
    while (i < values.size()) {
        modelwriter::AnimRun run;
        run.values.push_back(values[i]);
        std::size_t frames = 1;
        // The frame count is stored in one byte, so a longer stretch is split at 255.
        while (i + frames < values.size() && frames < 255) {
            const std::int16_t v = values[i + frames];
            if (v == run.values.back()) {
                ++frames; // held: covered by the run without being stored
            } else if (frames == run.values.size()) {
                run.values.push_back(v);
                ++frames;
            } else {
                break; // a change after a hold starts a new run
            }
        }
        run.frames = static_cast<std::uint8_t>(frames);
        runs.push_back(std::move(run));
        i += frames;
    }
    return runs;
}

modelwriter::SequenceDesc MakeSequence(const std::string& label, const MotionStyle& style,
                                       const std::vector<double>& headTurns) {
    modelwriter::SequenceDesc seq;
    seq.label = label;
    seq.fps = style.fps;
    seq.frameCount = style.frames;
    for (double turn : headTurns) {
        modelwriter::BlendAnim blend;
        blend.bones.resize(kBoneCount);
        for (int bone = 0; bone < kBoneCount; ++bone) {
            for (int channel = 0; channel < 6; ++channel) {
                const double scale = channel < 3 ? kPositionScale : kRotationScale;
                std::vector<std::int16_t> stored;
                bool moves = false;
                for (int f = 0; f < style.frames; ++f) {
                    // The division gives storage steps and the cast drops the fraction: a turn of
                    // 0.6 radians is 1228.8 steps and is stored as 1228. Results must fit 16 bits,
                    // about 16 radians or 327 units.
                    const double v = ChannelDelta(style, turn, bone, channel, f) / scale;
                    stored.push_back(static_cast<std::int16_t>(v));
                    moves = moves || stored.back() != 0;
                }
                // A channel that rounds to zero throughout gets no runs, though its bone still has
                // an entry.
                if (moves) {
                    blend.bones[static_cast<std::size_t>(bone)][channel].runs = EncodeRuns(stored);
                }
            }
        }
        seq.blends.push_back(std::move(blend));
    }
    return seq;
}

} // namespace demo
