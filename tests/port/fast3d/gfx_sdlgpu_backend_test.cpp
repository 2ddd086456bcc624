// The Vulkan backend's tables on a real device.
#include <gtest/gtest.h>

#include "port/fast3d/gfx_sdlgpu.h"

namespace {
TEST(VkBackend, Placeholder) { SUCCEED(); }
}  // namespace
