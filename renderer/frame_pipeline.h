#pragma once
// Hands the frames to a thread of their own (the encoders, or a raw output), so that the next
// frame is drawn while the last one is encoded. A few frame buffers, allocated once, go round
// between the two threads.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FramePipeline {
public:
    // Takes one frame (its buffer and index); false with the reason ends the pipeline.
    using Consumer =
        std::function<bool(const unsigned char* pixels, long long index, std::string& error)>;

    FramePipeline(std::size_t frameBytes, Consumer consumer);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // The buffer for the next frame, once one is free; null when the consumer has failed.
    unsigned char* NextBuffer();
    // Hands the buffer that NextBuffer gave to the consumer's thread.
    void Submit();
    // Waits until every submitted frame is taken (or the consumer failed) and ends the thread.
    // True when all were taken; frames counts them.
    bool Finish(long long& frames, std::string& error);

private:
    void Loop();

    static constexpr int kBuffers = 3;
    Consumer consumer_;
    std::vector<unsigned char> buffers_[kBuffers];

    std::mutex mutex_;
    std::condition_variable changed_;
    long long submitted_ = 0;
    long long taken_ = 0;
    bool finishing_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};
