/*
 * Computes and draws the same character frame as the system, but from flat tables, as a lower mark
 * to measure the system against. BuildFrameFloor unpacks animation, controllers and meshes from
 * the model image once; after that a frame is FloorStep, which moves time and mouth on, then
 * FloorFrame, which poses the bones, prepares the lighting and then lights and draws one sub-model
 * after another. The stages hand their results on through the FrameFloor, so their order matters.
 * FloorDeviation draws one frame both ways and returns the largest difference.
 */
#include "tests/bench/frame_floor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/gl_api.h"
#include "model/lighting.h"
#include "model/mesh_drawing.h"
#include "model/model_file.h"
#include "model/skeleton.h"
#include "plugin/player_scene.h"
#include "plugin/plugin_settings.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// ---- Taking the data out of the model image (once, before measuring) ----

struct ChannelValues {
    // The raw values for a frame and the one after it. When same is set, the channel holds still
    // between the two and next need not be looked at.
    std::int16_t cur;
    std::int16_t next;
    bool same;
};

// The stored values of a value stream for frame K and K + 1, as posing reads them.
ChannelValues StreamValues(const std::uint8_t* stream, std::int32_t frame, std::int32_t frames,
                           bool position) {
    // A stream is a chain of runs. Each starts with a two-byte head, the number of stored values
    // and the number of frames covered, followed by the values as 16-bit cells. With head 2, 5 and
    // values 10, 20, frames 0 and 1 give 10 and 20, and frames 2 to 4 repeat 20.
    auto cell = [stream](std::int32_t i) { return ReadI16(stream + 2 * i); };
    std::int32_t k = frame;
    std::int32_t r = 0;
    // Skips whole runs: with 5 frames in the first run and 2 stored values, frame 6 becomes k = 1
    // in the run whose head is cell 3. The runs must together cover the frame, since nothing else
    // ends the loop.
    while (k >= stream[2 * r + 1]) {
        k -= stream[2 * r + 1];
        r += stream[2 * r] + 1;
    }
    const std::int32_t stored = stream[2 * r];
    const std::int32_t covered = stream[2 * r + 1];
    const std::int16_t cur = k < stored ? cell(r + 1 + k) : cell(r + stored);
    // The last frame has no successor, so it is held instead of reading on past the stream.
    if (frame + 1 >= frames) {
        return {cur, cur, true};
    }
    if (k + 1 < stored) {
        return {cur, cell(r + 2 + k), false};
    }
    // A channel in the repeated tail of its run holds its value. A position channel also holds at
    // its last stored value when the run ends right there, where an angle channel goes on to the
    // next run.
    if ((position && k + 1 == stored) || k + 1 < covered) {
        return {cur, cur, true};
    }
    // Cell r + stored + 1 is the head of the next run, so one further is that run's first value.
    return {cur, cell(r + stored + 2), false};
}

void DecodeAnimation(const ModelInstance& instance, const std::uint8_t* location,
                     std::int32_t blendsStored, FrameFloor& floor) {
    const std::int32_t bones = floor.bones;
    // One flat table per quantity, ordered by blend, then frame, then bone. With 10 frames and 3
    // bones, blend 1, frame 2, bone 1 lies at (1 * 10 + 2) * 3 + 1 = 37.
    const std::size_t size = std::size_t(floor.blends) * floor.frames * bones;
    floor.angles.assign(size, Vec3{});
    floor.positionFrom.assign(size, Vec3{});
    floor.positionTo.assign(size, Vec3{});
    // A sequence that states no blends still gets one here, with nothing stored for it; the second
    // condition leaves its entries at zero instead of reading the image.
    for (std::int32_t b = 0; b < floor.blends && b < blendsStored; ++b) {
        for (std::int32_t f = 0; f < floor.frames; ++f) {
            for (std::int32_t i = 0; i < bones; ++i) {
                const std::uint8_t* bone =
                    TableRecord(instance.header, mdl::kBoneOffset, mdl::kBoneSize, i);
                const std::uint8_t* offsets = location + (b * bones + i) * mdl::kAnimOffsetsSize;
                const std::size_t at = (std::size_t(b) * floor.frames + f) * bones + i;
                for (int c = 0; c < 6; ++c) {
                    const double base = ReadF32(bone + mdl::kBoneDefaults + 4 * c);
                    const double scale = ReadF32(bone + mdl::kBoneScales + 4 * c);
                    const std::uint16_t offset = ReadU16(offsets + 2 * c);
                    ChannelValues values{0, 0, true};
                    // Offset 0 means the channel has no stream: the raw value stays 0 and the
                    // result is the bone's default. Other offsets count from this bone's own
                    // offset record.
                    if (offset != 0) {
                        values = StreamValues(offsets + offset, f, floor.frames, c < 3);
                    }
                    const float from = float(base + values.cur * scale);
                    const float to = values.same ? from : float(base + values.next * scale);
                    // Channels 0 to 2 are positions and 3 to 5 angles. Positions keep their own
                    // target because a run may hold them still; for angles, DecodeBlend takes the
                    // target from the next frame's entry.
                    if (c < 3) {
                        floor.positionFrom[at][c] = from;
                        floor.positionTo[at][c] = to;
                    } else {
                        floor.angles[at][c - 3] = from;
                    }
                }
            }
        }
    }
}

void TakeControllers(ModelInstance& instance, FrameFloor& floor) {
    // Refreshes instance.adjust from the present controller settings, so it must come before the
    // values are copied below.
    ComputeAdjustments(instance);
    const std::int32_t count = FieldI32(instance.header, mdl::kControllerCount);
    for (std::int32_t c = 0; c < count; ++c) {
        const std::uint8_t* record =
            TableRecord(instance.header, mdl::kControllerOffset, mdl::kControllerSize, c);
        floor.adjust[c] = instance.adjust[c];
        floor.controllerStart[c] = ReadF32(record + mdl::kControllerStart);
        floor.controllerEnd[c] = ReadF32(record + mdl::kControllerEnd);
        const std::int32_t type = ReadI32(record + mdl::kControllerType) & mdl::kTypeMask;
        floor.controllerRotation[c] = (type & mdl::kTypeRotationMask) != 0;
        const std::int32_t slot = ReadI32(record + mdl::kControllerSlot);
        // These controllers follow the mouth, so FloorPose works out their adjustment again for
        // every pose. The others keep the value copied here.
        if (slot > 3) {
            floor.mouthControllers.push_back(c);
        }
        // The first mouth controller found sets the range by which FloorStep turns a mouth value
        // into a setting; later ones do not change it.
        if (slot == mdl::kMouthSlot && !floor.hasMouth) {
            floor.hasMouth = true;
            floor.mouthStart = floor.controllerStart[c];
            floor.mouthEnd = floor.controllerEnd[c];
        }
    }
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        const std::uint8_t* bone =
            TableRecord(instance.header, mdl::kBoneOffset, mdl::kBoneSize, i);
        for (int c = 0; c < 6; ++c) {
            const std::int32_t reference = ReadI32(bone + mdl::kBoneControllers + 4 * c);
            // A reference of -1 means no controller moves this channel. Listing the others lets
            // FloorPose write just those channels instead of searching all six of every bone.
            if (reference != -1) {
                floor.targets.push_back({i, c, reference});
            }
        }
    }
}

// Flattens the sub-model that SelectSubModel chose last into plain arrays. Bones new to the chrome
// list are added to the caller's list, which is shared by all sub-models of the character.
FloorSubModel TakeSubModel(const ModelInstance& instance, std::vector<std::int32_t>& chromeBones) {
    const std::uint8_t* image = instance.header.bytes;
    const std::uint8_t* subModel = image + instance.subModel;
    const ModelFile& textureFile = instance.textureFile;
    const std::int32_t families = FieldI32(textureFile, mdl::kSkinFamilyCount);
    const std::int32_t references = FieldI32(textureFile, mdl::kSkinReferenceCount);
    // A skin outside the table falls back to family 0: with 3 families, skin 2 is used as it is
    // and skin 3 becomes 0.
    const std::int32_t family = (instance.skin > 0 && instance.skin < families) ? instance.skin : 0;
    const std::uint8_t* textures = textureFile.bytes + FieldI32(textureFile, mdl::kTextureOffset);
    // A family's row has one two-byte entry per reference, so with 8 references family 2 starts 32
    // bytes into the table.
    const std::uint8_t* row =
        textureFile.bytes + FieldI32(textureFile, mdl::kSkinOffset) + 2 * references * family;

    FloorSubModel out;
    const std::int32_t vertexCount = ReadI32(subModel + mdl::kSubModelVertexCount);
    const std::uint8_t* vertices = image + ReadI32(subModel + mdl::kSubModelVertexOffset);
    const std::uint8_t* vertexBones = image + ReadI32(subModel + mdl::kSubModelVertexBoneOffset);
    for (std::int32_t v = 0; v < vertexCount; ++v) {
        out.vertices.push_back(ReadVec3(vertices + 12 * v));
        out.vertexBones.push_back(vertexBones[v]);
    }
    const std::uint8_t* normals = image + ReadI32(subModel + mdl::kSubModelNormalOffset);
    const std::uint8_t* normalBones = image + ReadI32(subModel + mdl::kSubModelNormalBoneOffset);
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::uint8_t* meshes = image + ReadI32(subModel + mdl::kSubModelMeshOffset);
    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = meshes + mdl::kMeshSize * m;
        const std::int32_t reference = ReadI32(mesh + mdl::kMeshSkinReference);
        const std::uint8_t* texture = textures + mdl::kTextureSize * ReadI16(row + 2 * reference);
        const std::int32_t flags = ReadI32(texture + mdl::kTextureFlags);
        const bool chrome = (flags & mdl::kTextureChrome) != 0;
        for (std::int32_t n = 0; n < ReadI32(mesh + mdl::kMeshNormalCount); ++n) {
            // The size before the push is the running normal number, which goes on from one mesh
            // to the next as the model's table does.
            const std::size_t k = out.normals.size();
            out.normals.push_back(ReadVec3(normals + 12 * k));
            out.normalBones.push_back(normalBones[k]);
            out.normalFlags.push_back(flags);
            // Each bone is listed once, so FloorPrepareLighting computes its chrome axes once
            // however many normals hang on it.
            if (chrome && std::find(chromeBones.begin(), chromeBones.end(), normalBones[k]) ==
                              chromeBones.end()) {
                chromeBones.push_back(normalBones[k]);
            }
        }

        FloorMesh drawn;
        // Read as the texture name that DrawSubModel binds, so the character's textures must be in
        // place before the floor is built.
        drawn.texture = std::uint32_t(ReadI32(texture + mdl::kTexturePixels));
        drawn.chrome = chrome;
        // Turns texel coordinates into fractions of the texture: column 32 of a 64 wide one
        // becomes 0.5.
        drawn.sScale = float(1.0 / ReadI32(texture + mdl::kTextureWidth));
        drawn.tScale = float(1.0 / ReadI32(texture + mdl::kTextureHeight));
        drawn.firstRun = std::int32_t(out.runs.size());
        const std::uint8_t* cell = image + ReadI32(mesh + mdl::kMeshCommandOffset);
        // A command list is a signed count followed by that many corners, and a count of 0 ends
        // it. Negative means a fan, positive a strip: -4 is a fan of 4 corners, and the cursor
        // moves on by 2 + 4 * 8 = 34 bytes to the next count.
        for (std::int32_t count = ReadI16(cell); count != 0; count = ReadI16(cell)) {
            cell += 2;
            FloorRun run{std::uint32_t(count < 0 ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP),
                         std::int32_t(out.corners.size()), count < 0 ? -count : count};
            for (std::int32_t i = 0; i < run.count; ++i, cell += 8) {
                // The four 16-bit fields are vertex number, normal number and the two texel
                // coordinates, which are scaled here so that drawing need not do it.
                out.corners.push_back({ReadI16(cell), ReadI16(cell + 2),
                                       float(double(ReadI16(cell + 4)) * drawn.sScale),
                                       float(double(ReadI16(cell + 6)) * drawn.tScale)});
            }
            out.runs.push_back(run);
        }
        // The runs of all meshes lie in one array, and a mesh remembers its own stretch of it.
        drawn.runCount = std::int32_t(out.runs.size()) - drawn.firstRun;
        out.meshes.push_back(drawn);
    }
    return out;
}

// ---- The arithmetic of a frame ----

inline void AnglesToQuat(double x, double y, double z, Quat& out) {
    // The angles are in radians, applied about x, then y, then z, and the scalar part goes last. A
    // quarter turn about z gives (0, 0, 0.7071, 0.7071).
    const double sx = std::sin(x / 2.0), cx = std::cos(x / 2.0);
    const double sy = std::sin(y / 2.0), cy = std::cos(y / 2.0);
    const double sz = std::sin(z / 2.0), cz = std::cos(z / 2.0);
    out[0] = float(sx * cy * cz - cx * sy * sz);
    out[1] = float(cx * sy * cz + sx * cy * sz);
    out[2] = float(cx * cy * sz - sx * sy * cz);
    out[3] = float(cx * cy * cz + sx * sy * sz);
}

inline void Slerp(const Quat& p, const Quat& q, double t, Quat& out) {
    double dot =
        double(p[0]) * q[0] + double(p[1]) * q[1] + double(p[2]) * q[2] + double(p[3]) * q[3];
    // A quaternion and its negative are the same rotation. With a negative dot product, q is taken
    // negated, so the blend goes the shorter way round.
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    dot *= sign;
    double kp = 1.0 - t;
    double kq = t;
    // For nearly equal rotations the sine is close to zero and the division would lose its
    // meaning, so the plain linear weights stay. This also keeps a dot product rounded to just
    // above 1 away from acos.
    if (1.0 - dot > 1e-8) {
        const double theta = std::acos(dot);
        const double s = std::sin(theta);
        kp = std::sin((1.0 - t) * theta) / s;
        kq = std::sin(t * theta) / s;
    }
    kq *= sign;
    for (int i = 0; i < 4; ++i) {
        out[i] = float(kp * p[i] + kq * q[i]);
    }
}

inline double Dot(const Vec3& a, const Vec3& b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// Multiplies by the transposed rotation, which is its inverse, and so brings a direction into the
// bone's own space. The translation column plays no part, because a direction has no place.
inline void TurnBack(const Vec3& v, const Matrix3x4& m, Vec3& out) {
    for (int c = 0; c < 3; ++c) {
        out[c] =
            float(double(m.m[0][c]) * v[0] + double(m.m[1][c]) * v[1] + double(m.m[2][c]) * v[2]);
    }
}

inline void Normalize(double& x, double& y, double& z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero vector stays zero instead of turning into NaN; the chrome axes can be one.
    if (length != 0.0) {
        x /= length;
        y /= length;
        z /= length;
    }
}

void DecodeBlend(FrameFloor& floor, std::int32_t blend, std::int32_t whole, double fraction) {
    const std::int32_t bones = floor.bones;
    // The last frame is its own successor, which keeps the index inside the table.
    const std::int32_t next = whole + 1 < floor.frames ? whole + 1 : floor.frames - 1;
    const Vec3* from = &floor.angles[(std::size_t(blend) * floor.frames + whole) * bones];
    const Vec3* to = &floor.angles[(std::size_t(blend) * floor.frames + next) * bones];
    const Vec3* pFrom = &floor.positionFrom[(std::size_t(blend) * floor.frames + whole) * bones];
    // Indexed by whole, like pFrom: a position's target is stored beside its start, while the
    // angles' target is read from entry next.
    const Vec3* pTo = &floor.positionTo[(std::size_t(blend) * floor.frames + whole) * bones];
    Quat* rotation = floor.rotation[blend];
    Vec3* position = floor.position[blend];
    for (std::int32_t i = 0; i < bones; ++i) {
        const float* adjust = floor.channelAdjust[i];
        const float a0 = float(double(from[i][0]) + adjust[3]);
        const float a1 = float(double(from[i][1]) + adjust[4]);
        const float a2 = float(double(from[i][2]) + adjust[5]);
        const float b0 = float(double(to[i][0]) + adjust[3]);
        const float b1 = float(double(to[i][1]) + adjust[4]);
        const float b2 = float(double(to[i][2]) + adjust[5]);
        // When all three angles move by at most 0.001 radians, the first rotation is used as it
        // stands, which saves a second conversion and the interpolation.
        if (std::fabs(double(a0) - b0) <= 0.001 && std::fabs(double(a1) - b1) <= 0.001 &&
            std::fabs(double(a2) - b2) <= 0.001) {
            AnglesToQuat(a0, a1, a2, rotation[i]);
        } else {
            Quat p;
            Quat q;
            AnglesToQuat(a0, a1, a2, p);
            AnglesToQuat(b0, b1, b2, q);
            Slerp(p, q, fraction, rotation[i]);
        }
        for (int j = 0; j < 3; ++j) {
            // The controller's shift is added in full after the interpolation and does not depend
            // on the fraction.
            position[i][j] =
                float((1.0 - fraction) * pFrom[i][j] + fraction * pTo[i][j] + adjust[j]);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        // Bit 0 stands for x, 1 for y and 2 for z: a motion type of 5 clears x and z of the motion
        // bone, so the character stays in place along them.
        if ((floor.motionType & (1 << axis)) != 0) {
            position[floor.motionBone][axis] = 0.0f;
        }
    }
}

// Leaves the result in slot a and does not change slot b. FloorPose relies on this to chain
// several blends; s = 0 keeps a and s = 1 gives b.
void Blend(FrameFloor& floor, std::int32_t a, std::int32_t b, double s) {
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        Quat blended;
        Slerp(floor.rotation[a][i], floor.rotation[b][i], s, blended);
        floor.rotation[a][i] = blended;
        for (int j = 0; j < 3; ++j) {
            floor.position[a][i][j] =
                float((1.0 - s) * floor.position[a][i][j] + s * floor.position[b][i][j]);
        }
    }
}

// Reads the colours, points and chrome coordinates that FloorLightSubModel has just written for
// this same sub-model; the next call of that function overwrites them.
void DrawSubModel(const FloorSubModel& subModel, const FrameFloor& floor) {
    glCullFace(GL_FRONT);
    for (const FloorMesh& mesh : subModel.meshes) {
        glBindTexture(GL_TEXTURE_2D, mesh.texture);
        for (std::int32_t r = mesh.firstRun; r < mesh.firstRun + mesh.runCount; ++r) {
            const FloorRun& run = subModel.runs[r];
            glBegin(run.mode);
            const FloorCorner* corner = &subModel.corners[run.first];
            for (std::int32_t i = 0; i < run.count; ++i, ++corner) {
                // Chrome coordinates change with the pose, so they are scaled here; the other
                // corners carry coordinates scaled beforehand.
                if (mesh.chrome) {
                    const std::int32_t* st = floor.chromeCoord[corner->normal];
                    glTexCoord2f(GLfloat(double(st[0]) * mesh.sScale),
                                 GLfloat(double(st[1]) * mesh.tScale));
                } else {
                    glTexCoord2f(corner->s, corner->t);
                }
                const Vec3& colour = floor.light[corner->normal];
                glColor4f(colour[0], colour[1], colour[2], 1.0f);
                const Vec3& point = floor.transformed[corner->vertex];
                glVertex3f(point[0], point[1], point[2]);
            }
            glEnd();
        }
    }
}

double Deviation(float a, float b) {
    // Relative for values beyond 1 and absolute below: 200 against 200.1 gives 0.0005, and 0.5
    // against 0.501 gives 0.001. Small values therefore do not magnify rounding noise.
    const double scale = std::max(1.0, std::fabs(double(a)));
    return std::fabs(double(a) - b) / scale;
}

} // namespace

// Needs a loaded instance that is an element of characterInstances. It changes the instance too:
// the adjustments are recomputed and the last body part's sub-model stays selected. On false the
// floor is only partly filled and must not be posed.
bool BuildFrameFloor(ModelInstance& instance, FrameFloor& floor) {
    // The lists below are filled by appending, so without this a second subject would be added to
    // the first.
    floor = FrameFloor{};
    const ModelFile& header = instance.header;
    floor.bones = FieldI32(header, mdl::kBoneCount);
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        floor.parents.push_back(
            ReadI32(TableRecord(header, mdl::kBoneOffset, mdl::kBoneSize, i) + mdl::kBoneParent));
    }
    const std::uint8_t* sequence =
        TableRecord(header, mdl::kSequenceOffset, mdl::kSequenceSize, instance.sequence);
    const std::uint8_t* location = FindAnimation(instance, sequence);
    if (location == nullptr) {
        return false;
    }
    floor.frames = ReadI32(sequence + mdl::kSequenceFrameCount);
    floor.fps = ReadF32(sequence + mdl::kSequenceFps);
    const std::int32_t blendCount = ReadI32(sequence + mdl::kSequenceBlendCount);
    // Only 1, 2 or 4 blends are posed: a count of 3 is treated as 2, and 0 as 1.
    floor.blends = blendCount == 4 ? 4 : blendCount > 1 ? 2 : 1;
    floor.motionType = ReadI32(sequence + mdl::kSequenceMotionType);
    floor.motionBone = ReadI32(sequence + mdl::kSequenceMotionBone);
    // Maps the byte range to 0 to 1, so 255 is 1 and 51 is 0.2.
    floor.blendFraction[0] = float(instance.blending[0] / 255.0);
    floor.blendFraction[1] = float(instance.blending[1] / 255.0);
    // Sizes its tables from the bone, frame and blend counts, which therefore have to be set
    // above.
    DecodeAnimation(instance, location, blendCount, floor);
    TakeControllers(instance, floor);

    const std::int32_t parts = FieldI32(header, mdl::kBodyPartCount);
    for (std::int32_t part = 0; part < parts; ++part) {
        SelectSubModel(instance, part);
        floor.subModels.push_back(TakeSubModel(instance, floor.chromeBones));
    }
    floor.origin = instance.origin;
    floor.instanceAngles = instance.angles;
    // The place in the array is found from the address, so a copy of an instance kept elsewhere
    // would give a wrong index.
    floor.placement = characterPlacement[&instance - characterInstances];
    const std::int32_t settings[3] = {pluginSettings.red, pluginSettings.green,
                                      pluginSettings.blue};
    for (int c = 0; c < 3; ++c) {
        floor.clearColour[c] = float(settings[c] * double(0.0039215689f));
    }
    // The floor starts from the instance's present moment and then runs on its own; FloorStep does
    // not touch the instance.
    floor.frame = instance.frame;
    floor.mouthSetting = instance.mouthSetting;
    return true;
}

void FloorStep(FrameFloor& floor, float mouth, float seconds) {
    if (floor.hasMouth) {
        // The mouth's partial turn: brought next to the range's middle, then quantised.
        double value = mouth;
        const double start = floor.mouthStart;
        const double end = floor.mouthEnd;
        const double middle = (start + end) / 2.0;
        // For a range of 0 to 30 the middle is 15, so 350 lies beyond 195 and becomes -10. That
        // truncates to setting -21, and the clamp below makes it 0.
        if (value > middle + 180.0) {
            value -= 360.0;
        }
        if (value < middle - 180.0) {
            value += 360.0;
        }
        // The range is cut into 64 steps and the fraction is dropped: 7 in a range of 0 to 30
        // gives 14.93, so 14. An empty range gives 0 instead of a division by zero.
        double setting = end == start ? 0.0 : std::trunc((value - start) * 64.0 / (end - start));
        floor.mouthSetting = std::int32_t(std::clamp(setting, 0.0, 64.0));
    }
    // A long pause advances the animation by at most a tenth of a second.
    const double dt = seconds > 0.1f ? 0.1 : seconds;
    double frame = floor.frame + dt * floor.fps;
    // With a single frame the wrap below would divide by zero.
    if (floor.frames <= 1) {
        frame = 0.0;
    } else {
        // Playing wraps at the last frame, not after it: with 31 frames, 30.8 becomes 0.8. For a
        // rate that is not negative, this keeps the position within the stored frames.
        frame -= std::trunc(frame / (floor.frames - 1)) * (floor.frames - 1);
    }
    floor.frame = float(frame);
}

// Turns the frame position and mouth setting into one matrix per bone, in four steps that build on
// each other: controller adjustments, decoding of each blend, mixing of the blends into slot 0,
// and the walk down the skeleton.
void FloorPose(FrameFloor& floor) {
    const std::int32_t whole = std::int32_t(floor.frame);
    const double fraction = float(double(floor.frame) - whole);

    const double mouth = std::min(1.0, floor.mouthSetting / 64.0);
    for (const std::int32_t c : floor.mouthControllers) {
        // The setting picks a point between the controller's ends: 14 of 64 in a range of 0 to 30
        // is 6.5625, which for a rotation becomes about 0.1145 radians.
        const double value =
            (1.0 - mouth) * floor.controllerStart[c] + mouth * floor.controllerEnd[c];
        floor.adjust[c] = float(floor.controllerRotation[c] ? value * kDegreesToRadians : value);
    }
    // Has to come before DecodeBlend, which adds these values to the angles and positions it
    // reads.
    for (const FloorAdjustTarget& target : floor.targets) {
        floor.channelAdjust[target.bone][target.channel] = floor.adjust[target.controller];
    }

    for (std::int32_t b = 0; b < floor.blends; ++b) {
        DecodeBlend(floor, b, whole, fraction);
    }
    if (floor.blends > 1) {
        Blend(floor, 0, 1, floor.blendFraction[0]);
        // Four blends form a two by two grid: the first fraction mixes 0 with 1 and 2 with 3, then
        // the second mixes the two results. The outcome is in slot 0 for every blend count, and
        // that is where the matrices below read it.
        if (floor.blends == 4) {
            Blend(floor, 2, 3, floor.blendFraction[0]);
            Blend(floor, 0, 2, floor.blendFraction[1]);
        }
    }

    // Bones are taken in table order, so a parent must come before its children; otherwise the
    // product would use the parent's matrix from the previous pose.
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        const Quat& q = floor.rotation[0][i];
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        double local[3][4] = {
            {1.0 - 2.0 * y * y - 2.0 * z * z, 2.0 * x * y - 2.0 * w * z, 2.0 * x * z + 2.0 * w * y,
             floor.position[0][i][0]},
            {2.0 * x * y + 2.0 * w * z, 1.0 - 2.0 * x * x - 2.0 * z * z, 2.0 * y * z - 2.0 * w * x,
             floor.position[0][i][1]},
            {2.0 * x * z - 2.0 * w * y, 2.0 * y * z + 2.0 * w * x, 1.0 - 2.0 * x * x - 2.0 * y * y,
             floor.position[0][i][2]},
        };
        // Stored as floats, as the bone table holds them, before the product with the parent.
        float l[3][4];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                l[r][c] = float(local[r][c]);
            }
        }
        Matrix3x4& out = floor.boneMatrix[i];
        const std::int32_t parent = floor.parents[i];
        // A root has no parent to follow, so its local matrix is its final one.
        if (parent == -1) {
            std::copy(&l[0][0], &l[0][0] + 12, &out.m[0][0]);
            continue;
        }
        const Matrix3x4& p = floor.boneMatrix[parent];
        for (int r = 0; r < 3; ++r) {
            const double a0 = p.m[r][0], a1 = p.m[r][1], a2 = p.m[r][2];
            for (int c = 0; c < 3; ++c) {
                out.m[r][c] = float(a0 * l[0][c] + a1 * l[1][c] + a2 * l[2][c]);
            }
            // The bone's offset is turned by the parent's rotation and then added to the parent's
            // own position.
            out.m[r][3] = float(a0 * l[0][3] + a1 * l[1][3] + a2 * l[2][3] + p.m[r][3]);
        }
    }
}

void FloorPrepareLighting(FrameFloor& floor) {
    const Vec3 direction{{0.0f, 0.0f, -1.0f}};
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        // Bringing the light into each bone's space once lets the normals be lit as they are
        // stored, without turning every one of them.
        TurnBack(direction, floor.boneMatrix[i], floor.boneLight[i]);
    }
    for (const std::int32_t bone : floor.chromeBones) {
        const Matrix3x4& m = floor.boneMatrix[bone];
        // The line from the instance's origin to the bone fixes the two axes along which chrome
        // coordinates are measured, so they shift as the bone moves.
        double dx = double(m.m[0][3]) - floor.origin[0];
        double dy = double(m.m[1][3]) - floor.origin[1];
        double dz = double(m.m[2][3]) - floor.origin[2];
        Normalize(dx, dy, dz);
        // up = d x (1, 0, 0); right = d x up.
        double ux = 0.0, uy = dz, uz = -dy;
        // When the line runs along the x axis, up is zero and stays so, and right becomes zero as
        // well. Both chrome coordinates of that bone are then 32.
        Normalize(ux, uy, uz);
        double rx = dy * uz - dz * uy, ry = dz * ux - dx * uz, rz = dx * uy - dy * ux;
        Normalize(rx, ry, rz);
        TurnBack(Vec3{{float(ux), float(uy), float(uz)}}, m, floor.chromeT[bone]);
        TurnBack(Vec3{{float(rx), float(ry), float(rz)}}, m, floor.chromeS[bone]);
    }
}

// Needs the bone matrices from FloorPose and the directions from FloorPrepareLighting. The results
// go into tables shared by all sub-models from index 0, so they have to be drawn or compared
// before the next call.
void FloorLightSubModel(FrameFloor& floor, const FloorSubModel& subModel) {
    const std::size_t vertices = subModel.vertices.size();
    for (std::size_t v = 0; v < vertices; ++v) {
        const Matrix3x4& m = floor.boneMatrix[subModel.vertexBones[v]];
        const Vec3& p = subModel.vertices[v];
        for (int r = 0; r < 3; ++r) {
            floor.transformed[v][r] = float(double(m.m[r][0]) * p[0] + double(m.m[r][1]) * p[1] +
                                            double(m.m[r][2]) * p[2] + m.m[r][3]);
        }
    }
    // The fixed brightness of flat shaded textures: 185.6 of 255, about 0.728, whatever the
    // normal.
    const float flatLight = float((32.0 + 0.8 * 192.0) * (1.0 / 255.0));
    const std::size_t normals = subModel.normals.size();
    for (std::size_t k = 0; k < normals; ++k) {
        const std::int32_t flags = subModel.normalFlags[k];
        const std::int32_t bone = subModel.normalBones[k];
        const Vec3& normal = subModel.normals[k];
        float light = flatLight;
        if ((flags & mdl::kTextureFlatShade) == 0) {
            // The direction is the way the light travels, so a normal facing the light has a
            // cosine of -1 and one turned away has 1.
            double cosine = float(Dot(normal, floor.boneLight[bone]));
            cosine = cosine > 1.0 ? 1.0 : cosine;
            double illum = 32.0 + 192.0;
            const double r = (0.5 + cosine) / 1.5;
            // Full light, 224, holds up to a cosine of -0.5 and then falls off evenly: 0 gives 224
            // - 64 = 160, about 0.627, and 1 leaves the 32 of ambient light.
            if (r > 0.0) {
                illum -= 192.0 * r;
            }
            light = illum <= 0.0 ? 0.0f : float(std::min(illum, 255.0) * (1.0 / 255.0));
        }
        if ((flags & mdl::kTextureChrome) != 0) {
            // Maps a projection of -1 to 1 onto 0 to 64 and drops the fraction: 0.5 gives 48.
            floor.chromeCoord[k][0] = std::int32_t((Dot(normal, floor.chromeS[bone]) + 1.0) * 32.0);
            floor.chromeCoord[k][1] = std::int32_t((Dot(normal, floor.chromeT[bone]) + 1.0) * 32.0);
        }
        floor.light[k] =
            Vec3{{float(double(lightColour[0]) * light), float(double(lightColour[1]) * light),
                  float(double(lightColour[2]) * light)}};
    }
}

// Draws from the floor's present state and does not advance it; FloorStep does that. The two
// matrix pushes are matched at the end, so the caller's transformation is unchanged.
void FloorFrame(FrameFloor& floor) {
    glClearColor(floor.clearColour[0], floor.clearColour[1], floor.clearColour[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    const CharacterPlacement& row = floor.placement;
    glTranslatef(row.translation[0], row.translation[1], row.translation[2]);
    glRotatef(row.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(row.angleX, 1.0f, 0.0f, 0.0f);
    glScalef(0.01f, 0.01f, 0.01f);
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);

    glPushMatrix();
    glTranslatef(floor.origin[0], floor.origin[1], floor.origin[2]);
    glRotatef(floor.instanceAngles[1], 0.0f, 0.0f, 1.0f);
    glRotatef(floor.instanceAngles[0], 0.0f, 1.0f, 0.0f);
    glRotatef(floor.instanceAngles[2], 1.0f, 0.0f, 0.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0f);
    FloorPose(floor);
    FloorPrepareLighting(floor);
    for (const FloorSubModel& subModel : floor.subModels) {
        // Lighting and drawing alternate, because each sub-model reuses the same point and colour
        // tables. Lighting them all first would leave just the last one's values to draw.
        FloorLightSubModel(floor, subModel);
        DrawSubModel(subModel, floor);
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 7681.0f);
    glPopMatrix();
    glPopMatrix();
}

// Needs the instance to be the one the scene shows and the floor to have at least one sub-model.
// Afterwards the tables of both sides hold the compared frame.
double FloorDeviation(ModelInstance& instance, FrameFloor& floor) {
    // Both sides are set to the same moment, since either may have been stepped on its own since
    // the floor was built.
    floor.frame = instance.frame;
    floor.mouthSetting = instance.mouthSetting;
    DrawSceneFrame();
    FloorFrame(floor);
    double worst = 0.0;
    for (std::int32_t i = 0; i < floor.bones; ++i) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Every bone is compared, not just those of the last sub-model, because the bone
                // table is not overwritten while drawing.
                worst = std::max(worst,
                                 Deviation(boneTransforms[i].m[r][c], floor.boneMatrix[i].m[r][c]));
            }
        }
    }
    // The system's tables hold the last sub-model drawn, as do the floor's.
    const FloorSubModel& last = floor.subModels.back();
    for (std::size_t v = 0; v < last.vertices.size(); ++v) {
        for (int r = 0; r < 3; ++r) {
            worst = std::max(worst, Deviation(transformedVertices[v][r], floor.transformed[v][r]));
        }
    }
    for (std::size_t k = 0; k < last.normals.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, Deviation(lightValues[k][c], floor.light[k][c]));
        }
        // Chrome coordinates are truncated to whole numbers: a step of one at a rounding edge is
        // the same work, a larger one is not.
        if ((last.normalFlags[k] & mdl::kTextureChrome) != 0 &&
            (std::abs(chromeTexCoords[k].s - floor.chromeCoord[k][0]) > 1 ||
             std::abs(chromeTexCoords[k].t - floor.chromeCoord[k][1]) > 1)) {
            // A deviation of 1 is far above the 0.001 that the benchmark cases tolerate, so one
            // such coordinate is enough to reject the floor.
            worst = std::max(worst, 1.0);
        }
    }
    return worst;
}
