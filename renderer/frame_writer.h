#pragma once
// Writes the frames on a thread of its own, so that the next frame is drawn while the last
// one goes down the pipe: the reader (FFmpeg) is kept busy instead of waiting for each frame
// to be drawn. A few frame buffers, allocated once, go round between the two threads.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "renderer/frame_output.h"

class FrameWriter {
public:
    FrameWriter(FrameOutput& output, int width, int height, int bytesPerPixel);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The buffer for the next frame (bottom row first, as GL reads), once one is free; null
    // when a write has failed and nothing more will be written.
    unsigned char* NextBuffer();
    // Hands the buffer that NextBuffer gave to the writing thread.
    void Submit();
    // Waits until every submitted frame is written (or a write failed) and ends the thread.
    // The outcome of the first write that did not succeed, or Written; frames counts the
    // frames written.
    WriteOutcome Finish(long long& frames, std::string& error);

private:
    void WriteLoop();

    static constexpr int kBuffers = 3;
    FrameOutput& output_;
    const int width_;
    const int height_;
    const int bytesPerPixel_;
    std::vector<unsigned char> buffers_[kBuffers];

    std::mutex mutex_;
    std::condition_variable changed_;
    long long submitted_ = 0; // frames handed over
    long long written_ = 0;   // frames written
    bool finishing_ = false;
    WriteOutcome outcome_ = WriteOutcome::Written;
    std::string error_;
    std::thread thread_;
};
