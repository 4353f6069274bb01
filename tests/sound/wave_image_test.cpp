#include "sound/wave_image.h"

#include <gtest/gtest.h>

namespace keylark {
namespace {

TEST(WaveImage, Placeholder) {
    EXPECT_EQ(BuildWaveImage(500, 83, 7, 3000).size(), 295u);
}

}  // namespace
}  // namespace keylark
