// How close each antialiasing comes to the true picture, the renderer run as the video job
// runs it: a few frames of each demo character at 960 x 540, their luma compared by SSIM with
// the same scene drawn at four times the size without antialiasing and averaged over each
// 4 x 4 block (16 samples a pixel), over the band of 7 pixels around the character's outline,
// where antialiasing matters. The figure is of all the characters' bands together; each
// character's must also gain clearly over none.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tools/demo/demo_content.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kScale = 4;
constexpr int kFrames = 12;
constexpr int kEvery = 4; // the frames compared: 3, 7 and 11 (the mouth moves)
constexpr std::uint8_t kBackground[3] = {0x00, 0x80, 0x80};
constexpr int kBandReach = 3; // pixels on either side of the outline: a band 7 wide

// The luma of a picture of one frame, and for the reference which of its pixels are covered
// by the character for at least half of their samples.
struct Frame {
    std::vector<float> luma;
    std::vector<bool> covered;
};

// Runs the renderer with the arguments and reads its frames (RGB, top row first, `scale`
// times the size) from its output as they come; the reference is box-averaged down.
class Frames {
public:
    Frames(const std::string& arguments, int scale) : scale_(scale) {
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 300 " +
            Quoted(TOBBLE_VIDEO) + " --raw-frames - " + arguments + " 2>/dev/null";
        pipe_ = popen(command.c_str(), "r");
        row_.resize(static_cast<std::size_t>(kWidth) * scale * 3 * scale);
    }
    ~Frames() { Close(); }
    int Close() {
        if (pipe_ == nullptr) {
            return status_;
        }
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    bool Next(Frame& frame) {
        frame.luma.assign(static_cast<std::size_t>(kWidth) * kHeight, 0.0f);
        frame.covered.assign(frame.luma.size(), false);
        const int samples = scale_ * scale_;
        const std::size_t wide = static_cast<std::size_t>(kWidth) * scale_;
        for (int y = 0; y < kHeight; ++y) {
            // One row of pixels: `scale` rows of the picture as drawn.
            if (pipe_ == nullptr || std::fread(row_.data(), 1, row_.size(), pipe_) != row_.size()) {
                return false;
            }
            for (int x = 0; x < kWidth; ++x) {
                double luma = 0.0;
                int inside = 0;
                for (int j = 0; j < scale_; ++j) {
                    for (int i = 0; i < scale_; ++i) {
                        const std::uint8_t* p = &row_[(j * wide + x * scale_ + i) * 3];
                        luma += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                        inside += p[0] != kBackground[0] || p[1] != kBackground[1] ||
                                  p[2] != kBackground[2];
                    }
                }
                const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
                frame.luma[at] = static_cast<float>(luma / samples);
                frame.covered[at] = 2 * inside >= samples;
            }
        }
        return true;
    }

private:
    int scale_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
    std::vector<std::uint8_t> row_;
};

// The pixels within kBandReach of the outline: of a covered pixel beside an uncovered one.
std::vector<bool> SilhouetteBand(const std::vector<bool>& covered) {
    std::vector<bool> band(covered.size(), false);
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y) * kWidth + x; };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool edge = (x + 1 < kWidth && covered[at(x, y)] != covered[at(x + 1, y)]) ||
                              (y + 1 < kHeight && covered[at(x, y)] != covered[at(x, y + 1)]);
            if (!edge) {
                continue;
            }
            for (int v = std::max(y - kBandReach, 0); v <= std::min(y + kBandReach, kHeight - 1);
                 ++v) {
                for (int u = std::max(x - kBandReach, 0); u <= std::min(x + kBandReach, kWidth - 1);
                     ++u) {
                    band[at(u, v)] = true;
                }
            }
        }
    }
    return band;
}

// The sums of the mean SSIM (Gaussian window of 11 pixels, sigma 1.5, the usual constants
// for 8-bit luma) of the picture against the reference, over the band.
struct Similarity {
    double sum = 0.0;
    long long pixels = 0;
    double Mean() const { return pixels > 0 ? sum / double(pixels) : 0.0; }
};

void AddSsim(const std::vector<float>& picture, const std::vector<float>& reference,
             const std::vector<bool>& band, Similarity& similarity) {
    constexpr int kRadius = 5;
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
    constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
    double weights[2 * kRadius + 1];
    double total = 0.0;
    for (int i = -kRadius; i <= kRadius; ++i) {
        weights[i + kRadius] = std::exp(-(i * i) / (2.0 * 1.5 * 1.5));
        total += weights[i + kRadius];
    }
    for (double& weight : weights) {
        weight /= total;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!band[static_cast<std::size_t>(y) * kWidth + x]) {
                continue;
            }
            double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
            for (int j = -kRadius; j <= kRadius; ++j) {
                const int v = std::clamp(y + j, 0, kHeight - 1);
                for (int i = -kRadius; i <= kRadius; ++i) {
                    const int u = std::clamp(x + i, 0, kWidth - 1);
                    const double weight = weights[j + kRadius] * weights[i + kRadius];
                    const double a = picture[static_cast<std::size_t>(v) * kWidth + u];
                    const double b = reference[static_cast<std::size_t>(v) * kWidth + u];
                    ma += weight * a;
                    mb += weight * b;
                    aa += weight * a * a;
                    bb += weight * b * b;
                    ab += weight * a * b;
                }
            }
            const double varA = aa - ma * ma, varB = bb - mb * mb, cov = ab - ma * mb;
            similarity.sum += ((2 * ma * mb + kC1) * (2 * cov + kC2)) /
                              ((ma * ma + mb * mb + kC1) * (varA + varB + kC2));
            ++similarity.pixels;
        }
    }
}

class AntialiasingQuality : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ =
            fs::temp_directory_path() / ("tobble_antialiasing_quality_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        ASSERT_TRUE(demo::WriteDemoContent(folder_.string()));
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::string Arguments(const std::string& character, int scale,
                                 const std::string& method) {
        return "--game " + Quoted(folder_.string()) + " --character " + character + " --frames " +
               std::to_string(kFrames) + " --size " + std::to_string(kWidth * scale) + "x" +
               std::to_string(kHeight * scale) + " " + method + " " +
               Quoted((folder_ / "song.wav").string());
    }

    static fs::path folder_;
};

fs::path AntialiasingQuality::folder_;

TEST_F(AntialiasingQuality, EdgeSmoothingComesCloseToSixteenSamplesAndNoneDoesNot) {
    // The default (edge smoothing on a software renderer, multisampling on a graphics card),
    // edge smoothing chosen, and none; each character's runs side by side.
    const char* const methods[] = {"", "--antialias fxaa", "--antialias none"};
    constexpr std::size_t kMethods = std::size(methods);
    Similarity all[kMethods];
    for (const char* character : {"scientist", "guard", "g-man"}) {
        Frames reference(Arguments(character, kScale, "--antialias none"), kScale);
        std::vector<std::unique_ptr<Frames>> runs;
        for (const char* method : methods) {
            runs.push_back(std::make_unique<Frames>(Arguments(character, 1, method), 1));
        }
        Similarity each[kMethods];
        Frame truth;
        Frame drawn;
        for (int frame = 0; frame < kFrames; ++frame) {
            ASSERT_TRUE(reference.Next(truth)) << character << ": reference frame " << frame;
            const std::vector<bool> band = SilhouetteBand(truth.covered);
            for (std::size_t m = 0; m < kMethods; ++m) {
                ASSERT_TRUE(runs[m]->Next(drawn)) << character << methods[m] << " frame " << frame;
                if (frame % kEvery == kEvery - 1) {
                    AddSsim(drawn.luma, truth.luma, band, each[m]);
                    AddSsim(drawn.luma, truth.luma, band, all[m]);
                }
            }
        }
        EXPECT_EQ(reference.Close(), 0) << character;
        for (std::size_t m = 0; m < kMethods; ++m) {
            EXPECT_EQ(runs[m]->Close(), 0) << character << " " << methods[m];
            ASSERT_GT(each[m].pixels, 1000) << character << " " << methods[m] << ": no outline";
        }
        std::printf("%-9s SSIM of the silhouette band: default %.4f, fxaa %.4f, none %.4f\n",
                    character, each[0].Mean(), each[1].Mean(), each[2].Mean());
        // Every character's outline is smoothed: each gains clearly over none (the g-man the
        // least, whose suit's stripes are thinner than a pixel).
        EXPECT_GT(each[1].Mean(), each[2].Mean() + 0.01) << character;
        EXPECT_GE(each[0].Mean(), each[1].Mean() - 1e-9) << character;
    }
    std::printf("all       SSIM of the silhouette band: default %.4f, fxaa %.4f, none %.4f\n",
                all[0].Mean(), all[1].Mean(), all[2].Mean());
    EXPECT_GE(all[0].Mean(), 0.985);
    EXPECT_GE(all[1].Mean(), 0.985);
    EXPECT_LT(all[2].Mean(), 0.985);
}

} // namespace
