/*
 * Writes frames to an output on a separate thread while the caller fills further buffers. The
 * caller alternates NextBuffer and Submit; WriteLoop sends the oldest pending frame through
 * WriteFrame and frees its slot by raising written_. The first outcome other than Written ends the
 * loop and makes NextBuffer return null, and Finish reports it.
 */
#include "renderer/frame_writer.h"

FrameWriter::FrameWriter(FrameOutput& output, int width, int height, int bytesPerPixel)
    : output_(output), width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
    for (std::vector<unsigned char>& buffer : buffers_) {
        buffer.resize(static_cast<std::size_t>(width) * height * bytesPerPixel);
    }
    thread_ = std::thread([this] { WriteLoop(); });
}

FrameWriter::~FrameWriter() {
    long long frames = 0;
    std::string error;
    Finish(frames, error);
}

unsigned char* FrameWriter::NextBuffer() {
    std::unique_lock lock(mutex_);
    // The outcome is tested too, because a caller waiting on a full ring would otherwise sleep
    // forever once the writer has stopped.
    changed_.wait(lock, [this] {
        return outcome_ != WriteOutcome::Written || submitted_ - written_ < kBuffers;
    });
    if (outcome_ != WriteOutcome::Written) {
        return nullptr;
    }
    return buffers_[submitted_ % kBuffers].data();
}

void FrameWriter::Submit() {
    {
        std::lock_guard lock(mutex_);
        ++submitted_;
    }
    changed_.notify_all();
}

WriteOutcome FrameWriter::Finish(long long& frames, std::string& error) {
    {
        // Setting the flag under the mutex keeps the writer from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread has ended by now, so these fields are read without the lock.
    frames = written_;
    error = error_;
    return outcome_;
}

void FrameWriter::WriteLoop() {
    for (;;) {
        long long next = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return written_ < submitted_ || finishing_; });
            // Finishing alone does not end the loop: with submitted_ 7 and written_ 5, frames 5
            // and 6 are still written first.
            if (written_ == submitted_) {
                return; // finishing, and everything is written
            }
            next = written_;
        }
        // The buffer is the writer's until written_ moves past it.
        std::string error;
        const WriteOutcome outcome = WriteFrame(output_, buffers_[next % kBuffers].data(), width_,
                                                height_, bytesPerPixel_, error);
        {
            std::lock_guard lock(mutex_);
            if (outcome != WriteOutcome::Written) {
                // A failed frame is not counted: if frame 4 fails, written_ stays 4, for frames 0
                // to 3.
                outcome_ = outcome;
                error_ = error;
            } else {
                ++written_;
            }
        }
        changed_.notify_all();
        if (outcome != WriteOutcome::Written) {
            return;
        }
    }
}
