#include <cmath>
#include <cstdint>

#include "model/model_file.h"
#include "model/model_instance.h"

namespace {

// Where a setting's range comes from, and how a value is brought into it.
struct SettingRange {
    std::int32_t type;
    double start;
    double end;
};

enum class FullTurn { Wrap, Keep };

const std::uint8_t* ControllerForSlot(const ModelInstance& instance, std::int32_t slot) {
    const std::int32_t count = FieldI32(instance.header, mdl::kControllerCount);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record =
            TableRecord(instance.header, mdl::kControllerOffset, mdl::kControllerSize, i);
        if (ReadI32(record + mdl::kControllerSlot) == slot) {
            return record;
        }
    }
    return nullptr;
}

SettingRange ControllerRange(const std::uint8_t* record) {
    return {ReadI32(record + mdl::kControllerType), ReadF32(record + mdl::kControllerStart),
            ReadF32(record + mdl::kControllerEnd)};
}

// The current sequence record, or null when the sequence number lies outside the table.
const std::uint8_t* CurrentSequence(const ModelInstance& instance) {
    const std::int32_t count = FieldI32(instance.header, mdl::kSequenceCount);
    if (instance.sequence < 0 || instance.sequence >= count) {
        return nullptr;
    }
    return TableRecord(instance.header, mdl::kSequenceOffset, mdl::kSequenceSize,
                       instance.sequence);
}

// Brings an angle into the range as the controllers expect it, quantises it to 0..steps
// across the range, stores the setting and returns the value the setting stands for.
float Quantise(const SettingRange& range, FullTurn fullTurn, std::int32_t steps, double value,
               std::uint8_t& setting) {
    const double start = range.start;
    const double end = range.end;
    if ((range.type & mdl::kTypeRotationMask) != 0) {
        if (end < start) {
            value = -value;
        }
        if (end > start + 359.0) {
            if (fullTurn == FullTurn::Wrap) {
                if (value > 360.0) {
                    value = value - std::trunc(value / 360.0) * 360.0;
                } else if (value < 0.0) {
                    value = value + std::trunc(1.0 - value / 360.0) * 360.0;
                }
            }
        } else {
            const double mid = (start + end) / 2.0;
            if (value > mid + 180.0) {
                value = value - 360.0;
            }
            if (value < mid - 180.0) {
                value = value + 360.0;
            }
        }
    }

    std::int32_t quantised = 0;
    if (end != start) {
        // Clamped while still a double, so that no quotient outside the integer range (nor a
        // value that is not a number) reaches the conversion.
        const double quotient = (value - start) * steps / (end - start);
        if (quotient >= steps) {
            quantised = steps;
        } else if (quotient > 0.0) {
            quantised = static_cast<std::int32_t>(quotient);
        }
    }
    setting = static_cast<std::uint8_t>(quantised);
    return static_cast<float>(start + (end - start) * quantised / steps);
}

} // namespace

void ChooseSequence(ModelInstance& instance, std::int32_t sequence) {
    if (!instance.usable) {
        return;
    }
    const std::int32_t count = FieldI32(instance.header, mdl::kSequenceCount);
    if (sequence >= count) {
        instance.sequence = 0;
    } else if (sequence < 0) {
        instance.sequence = count - 1;
    } else {
        instance.sequence = sequence;
    }
    instance.frame = 0.0f;
}

float PutController(ModelInstance& instance, std::int32_t slot, float value) {
    if (!instance.usable || slot < 0 || slot > 3) {
        return value;
    }
    const std::uint8_t* record = ControllerForSlot(instance, slot);
    if (record == nullptr) {
        return value;
    }
    return Quantise(ControllerRange(record), FullTurn::Wrap, 255, value, instance.controller[slot]);
}

float PutMouth(ModelInstance& instance, float value) {
    if (!instance.usable) {
        return value;
    }
    const std::uint8_t* record = ControllerForSlot(instance, mdl::kMouthSlot);
    if (record == nullptr) {
        return value;
    }
    return Quantise(ControllerRange(record), FullTurn::Wrap, 64, value, instance.mouthSetting);
}

float PutBlend(ModelInstance& instance, std::int32_t axis, float value) {
    if (!instance.usable || axis < 0 || axis > 1) {
        return value;
    }
    const std::uint8_t* sequence = CurrentSequence(instance);
    if (sequence == nullptr) {
        return value;
    }
    const SettingRange range{ReadI32(sequence + mdl::kSequenceBlendType + 4 * axis),
                             ReadF32(sequence + mdl::kSequenceBlendStart + 4 * axis),
                             ReadF32(sequence + mdl::kSequenceBlendEnd + 4 * axis)};
    if (range.type == 0) {
        return value;
    }
    return Quantise(range, FullTurn::Keep, 255, value, instance.blending[axis]);
}

std::int32_t PutBodyValue(ModelInstance& instance, std::int32_t bodyPart, std::int32_t value) {
    if (!instance.usable || bodyPart < 0 ||
        bodyPart >= FieldI32(instance.header, mdl::kBodyPartCount)) {
        return -1;
    }
    const std::uint8_t* part =
        TableRecord(instance.header, mdl::kBodyPartOffset, mdl::kBodyPartSize, bodyPart);
    const std::int32_t count = ReadI32(part + mdl::kBodyPartModelCount);
    const std::int32_t weight = ReadI32(part + mdl::kBodyPartBase);
    // A part without a weight or without alternatives has its one first sub-model only.
    if (count < 1 || weight < 1) {
        return 0;
    }
    const std::int32_t current = (instance.body / weight) % count;
    if (value < 0 || value >= count) {
        return current;
    }
    // Body parts whose weights overlap can push the packed number out of range when several
    // of them change; such a choice is refused, so that the number never turns negative.
    const std::int64_t body =
        std::int64_t(instance.body) + (std::int64_t(value) - current) * weight;
    if (body < 0 || body > INT32_MAX) {
        return current;
    }
    instance.body = static_cast<std::int32_t>(body);
    return value;
}

void StepFrame(ModelInstance& instance, float elapsedSeconds) {
    if (!instance.usable) {
        return;
    }
    const std::uint8_t* sequence = CurrentSequence(instance);
    if (sequence == nullptr) {
        return;
    }
    const double fps = ReadF32(sequence + mdl::kSequenceFps);
    const std::int32_t frameCount = ReadI32(sequence + mdl::kSequenceFrameCount);

    double dt = elapsedSeconds;
    if (dt > 0.1) {
        dt = 0.1;
    }
    instance.frame = static_cast<float>(instance.frame + dt * fps);
    if (frameCount <= 1) {
        instance.frame = 0.0f;
        return;
    }
    const double span = frameCount - 1;
    double frame = instance.frame;
    frame = frame - std::trunc(frame / span) * span;
    // Time running backwards (the tick count wrapping) leaves the rest negative; the loop
    // continues from the end, so the decoder never reads before frame 0.
    if (frame < 0.0) {
        frame += span;
    }
    instance.frame = static_cast<float>(frame);
    // Nothing the clock hands over can leave the frame outside the sequence, but the decoder
    // relies on it: a value that is not a number restarts the loop.
    if (!(instance.frame >= 0.0f && instance.frame <= span)) {
        instance.frame = 0.0f;
    }
}
