// The drawing samples of the tools: small scenes with exactly known pixels that document what the
// renderer does and are checked headless by the tests and the render tool.
#pragma once

#include <string>
#include <vector>

#include "engine/math/Geometry.h"

namespace engine {
class Scene;
}  // namespace engine

namespace samples {

// "blend", "stencil", "rendertexture", "label", "sprites".
const std::vector<std::string>& names();

struct Options {
    // Where the "rendertexture" sample saves its picture before loading it back; empty: it
    // uses the picture without a file.
    std::string renderTextureFile;
};

// The sample's scene for a design size (origin bottom-left, black unless it says otherwise),
// autoreleased; none for an unknown name. Needs an initialised, active renderer (some samples
// draw into render textures while they are built).
engine::Scene* create(const std::string& name, const engine::Size& designSize,
                      const Options& options = {});

}  // namespace samples
