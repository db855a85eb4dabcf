#pragma once
// Characters of other sizes than the three: the demo guard's description with every length
// (vertices, bone positions and their animation scales, translation controllers) multiplied
// by one factor, so that a test has a figure shaped as the three are, much smaller or much
// larger; and characters written into files the way a user hands them over.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/model_file.h"
#include "tools/demo/characters.h"
#include "tools/modelwriter/model_writer.h"

inline modelwriter::ModelDesc ScaledModel(modelwriter::ModelDesc desc, float factor) {
    for (modelwriter::BoneDesc& bone : desc.bones) {
        for (int channel = 0; channel < 3; ++channel) {
            bone.defaults[channel] *= factor;
            bone.scales[channel] *= factor;
        }
    }
    for (modelwriter::ControllerDesc& controller : desc.controllers) {
        if ((controller.type & mdl::kTypeRotationMask) == 0) {
            controller.start *= factor;
            controller.end *= factor;
        }
    }
    for (modelwriter::BodyPartDesc& part : desc.bodyParts) {
        for (modelwriter::SubModelDesc& sub : part.subModels) {
            for (modelwriter::Float3& v : sub.vertices) {
                v = {v.x * factor, v.y * factor, v.z * factor};
            }
        }
    }
    return desc;
}

inline void WriteBytes(const std::filesystem::path& path, const modelwriter::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
