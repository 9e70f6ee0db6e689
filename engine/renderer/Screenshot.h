// Screenshots: a scene drawn into an off-screen framebuffer and read back as an upright image,
// with the frame's figures, for tools, tests and the headless desktop run.
#pragma once

#include "engine/image/Image.h"
#include "engine/math/Geometry.h"
#include "engine/renderer/Renderer.h"

namespace engine {

class Node;

// Draws `root` (design area designSize mapped onto pixelWidth × pixelHeight) as one frame and
// reads it back. stats, when given, receives that frame's figures. Empty image on failure.
Image renderToImage(Renderer& renderer, Node* root, const Size& designSize, int pixelWidth,
                    int pixelHeight, FrameStats* stats = nullptr);

// The director's running scene at its frame size, drawn the way the director draws a frame.
Image captureRunningScene(Renderer& renderer, FrameStats* stats = nullptr);

}  // namespace engine
