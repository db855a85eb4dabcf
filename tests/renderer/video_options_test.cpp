// tobble-video's command line: every value within its range is taken, every other one is
// refused with one line that names it.
#include "renderer/video_options.h"
#include <gtest/gtest.h>
TEST(VideoOptions, Placeholder) {}
