// numbaroo-render: draws one built-in sample headless (no display needed) into a PNG and
// prints the frame's figures, so drawing can be checked from a shell or CI.
//   numbaroo-render --sample NAME --size WxH --out FILE.png
// AutoreleasePool.h uses size_t without including <cstddef>.
#include <cstddef>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/RenderSamples.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr, "usage: numbaroo-render --sample NAME --size WxH --out FILE.png\n");
    std::fprintf(stderr, "samples:");
    for (const std::string& n : engine::samples::names())
        std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, "\n");
}

bool parseSize(const char* text, int& w, int& h) {
    char x = 0;
    char rest = 0;
    return std::sscanf(text, "%d%c%d%c", &w, &x, &h, &rest) == 3 && (x == 'x' || x == 'X') &&
           w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

// FILE.png → FILE.rt.png, beside the screenshot.
std::string renderTexturePath(const std::string& out) {
    const std::string ext = ".png";
    std::string stem = out;
    if (stem.size() > ext.size() && stem.compare(stem.size() - ext.size(), ext.size(), ext) == 0)
        stem.resize(stem.size() - ext.size());
    return stem + ".rt.png";
}

}  // namespace

int main(int argc, char** argv) {
    std::string sample, out;
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--sample") && hasValue) {
            sample = argv[++i];
        } else if (!std::strcmp(argv[i], "--size") && hasValue) {
            if (!parseSize(argv[++i], width, height)) {
                std::fprintf(stderr, "numbaroo-render: bad size \"%s\" (want WxH)\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--out") && hasValue) {
            out = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    if (sample.empty() || out.empty() || width <= 0) {
        usage();
        return 2;
    }

    auto context = engine::HeadlessGLContext::create(width, height);
    if (!context) {
        std::fprintf(stderr, "numbaroo-render: no headless GL context\n");
        return 1;
    }
    engine::Renderer renderer;
    if (!renderer.init()) return 1;
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), width, height);

    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(engine::Size(float(width), float(height)));
    director->setDesignResolutionSize(float(width), float(height), engine::ResolutionPolicy::None);
    director->setRenderer(&renderer);

    engine::FrameStats stats;
    bool ok = false;
    {
        engine::PoolScope pool;
        engine::samples::Options options;
        options.renderTextureFile = renderTexturePath(out);
        engine::Scene* scene =
            engine::samples::create(sample, engine::Size(float(width), float(height)), options);
        if (!scene) {
            usage();
            return 1;
        }
        director->runWithScene(scene);
        director->mainLoop(0.f);
        engine::Image image = engine::captureRunningScene(renderer, &stats);
        ok = !image.empty() && image.savePng(out);
        director->reset();
    }
    director->setRenderer(nullptr);
    if (!ok) {
        std::fprintf(stderr, "numbaroo-render: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("numbaroo-render: %s %dx%d -> %s\n", sample.c_str(), width, height, out.c_str());
    std::printf("draw calls: %u, quads: %u\n", stats.drawCalls, stats.quads);
    return 0;
}
