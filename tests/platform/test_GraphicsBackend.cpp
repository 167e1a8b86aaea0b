/*
 * Checks that IsSoftwareRenderer tells rendering on the CPU from a GPU by the renderer string
 * alone. Each Case pairs one string with the expected answer, and the one parameterized test runs
 * once per pair.
 */
#include "platform/GraphicsBackend.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* renderer;
    bool software;
};

class SoftwareRenderer : public testing::TestWithParam<Case> {};

// "LLVM" by itself must not count: the polaris10 string contains it and expects false, while
// "llvmpipe" expects true in either letter case.
TEST_P(SoftwareRenderer, IsToldFromTheRendererString) {
    EXPECT_EQ(IsSoftwareRenderer(QString::fromLatin1(GetParam().renderer)), GetParam().software);
}

// GL_RENDERER strings as Mesa and the vendors' drivers report them.
INSTANTIATE_TEST_SUITE_P(
    Renderers, SoftwareRenderer,
    testing::Values(Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true},
                    Case{"Software Rasterizer", true}, Case{"Mesa X11 swrast", true},
                    Case{"Google SwiftShader", true}, Case{"LLVMPIPE", true},
                    Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                    Case{"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false},
                    Case{"NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
                    Case{"SVGA3D; build: RELEASE;  LLVM;", false},
                    Case{"virgl (Intel(R) UHD Graphics)", false}, Case{"", false}));

} // namespace
