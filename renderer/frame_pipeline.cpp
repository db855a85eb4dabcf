/*
 * Passes frames from the caller's thread to a consumer thread through a ring of buffers. The
 * caller repeats NextBuffer, filling and Submit, while Loop gives the buffers to the consumer in
 * order. The running counts submitted_ and taken_, guarded by one mutex, decide which slots are
 * free.
 */
#include "renderer/frame_pipeline.h"

FramePipeline::FramePipeline(std::size_t frameBytes, Consumer consumer)
    : consumer_(std::move(consumer)) {
    for (std::vector<unsigned char>& buffer : buffers_) {
        buffer.resize(frameBytes);
    }
    thread_ = std::thread([this] { Loop(); });
}

FramePipeline::~FramePipeline() {
    long long frames = 0;
    std::string error;
    Finish(frames, error);
}

unsigned char* FramePipeline::NextBuffer() {
    std::unique_lock lock(mutex_);
    // With submitted_ 5 and taken_ 2 the ring is full; once taken_ is 3, slot 5 % 3 = 2 is free
    // again.
    changed_.wait(lock, [this] { return failed_ || submitted_ - taken_ < kBuffers; });
    if (failed_) {
        return nullptr;
    }
    return buffers_[submitted_ % kBuffers].data();
}

void FramePipeline::Submit() {
    {
        std::lock_guard lock(mutex_);
        ++submitted_;
    }
    changed_.notify_all();
}

bool FramePipeline::Finish(long long& frames, std::string& error) {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    // After a first Finish the thread is no longer joinable, so the destructor's call passes
    // straight through.
    if (thread_.joinable()) {
        thread_.join();
    }
    frames = taken_;
    error = error_;
    return !failed_;
}

void FramePipeline::Loop() {
    for (;;) {
        long long next = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return taken_ < submitted_ || finishing_; });
            if (taken_ == submitted_) {
                return; // finishing, and every frame is taken
            }
            next = taken_;
        }
        // The buffer is the consumer's until taken_ moves past it.
        std::string error;
        // Called without the lock, so the next frame can be filled and submitted meanwhile.
        const bool taken = consumer_(buffers_[next % kBuffers].data(), next, error);
        {
            std::lock_guard lock(mutex_);
            if (taken) {
                ++taken_;
            } else {
                failed_ = true;
                error_ = error;
            }
        }
        changed_.notify_all();
        if (!taken) {
            return;
        }
    }
}
