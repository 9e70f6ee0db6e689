// What the desktop program shows, in order: the framework sample screen first, then the engine's
// drawing samples, each with the design resolution it is laid out for.
#pragma once

#include <cstddef>
#include <string>

#include "engine/math/Geometry.h"

namespace engine {
class Renderer;
class Scene;
}  // namespace engine

namespace desktop {

// The engine samples are drawn for 1024 x 576, the framework screen for the app's 1366 x 768.
constexpr int kSampleWidth = 1024;
constexpr int kSampleHeight = 576;
constexpr int kFrameworkWidth = 1366;
constexpr int kFrameworkHeight = 768;

// The framework screen and the engine samples.
size_t screenCount();
std::string screenName(size_t index);
engine::Size screenDesignSize(size_t index);

// Sets the director's frame (pixels), the screen's design resolution (show-all) and renderer.
void setUpDirector(engine::Renderer* renderer, size_t index, int pixelWidth, int pixelHeight);
// The screen's scene, autoreleased; none when it cannot be made (logged). rtFile is where the
// render-texture sample saves its picture.
engine::Scene* createScreen(size_t index, const std::string& rtFile);

// The folder holding samples/framework.ccbi: "resources" in the working folder or in a folder
// above the program; empty when none is found.
std::string findResourceRoot(const char* argv0);

}  // namespace desktop
