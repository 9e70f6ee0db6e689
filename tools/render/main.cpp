// numbaroo-render: draws a built-in sample or a scene file headless (no display needed) into a
// PNG and prints the frame's figures, so drawing can be checked from a shell or CI.
//   numbaroo-render --sample NAME --size WxH [--time T] --out FILE.png
//   numbaroo-render --scene FILE [--timeline NAME] [--time T] --size WxH --out FILE.png
//   numbaroo-render --scene FILE --screen WxH [--language CODE] [--resources DIR] ...: the file
//     as the app shows it on that screen, with that language's folders

#include "Classes/app/GameApplication.h"
#include "Classes/framework/PlioFrameworkLoaders.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/NumberText.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "tools/samples/RenderSamples.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"
#include "engine/scene/SceneReader.h"
#include "engine/scene/TimelineManager.h"
#include "tools/samples/SamplePictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kTag = "render";
constexpr float kFrameStep = 1.f / 60.f;
// Ten simulated minutes is far more than any timeline needs and still finishes quickly.
constexpr double kMaxSeconds = 600.0;

struct Options {
    std::string sample;
    std::string scene;
    std::string timeline;
    bool timelineGiven = false;
    double seconds = 0.0;
    std::string out;
    int width = 0;
    int height = 0;
    // --screen: the size is the device's screen and the design follows the app's rules.
    bool asApp = false;
    std::string language;
    std::string resources;
};

void usage() {
    std::fprintf(stderr,
                 "usage: numbaroo-render --sample NAME --size WxH [--time T] --out FILE.png\n"
                 "       numbaroo-render --scene FILE [--timeline NAME] [--time T] --size WxH "
                 "--out FILE.png\n"
                 "       numbaroo-render --scene FILE [--timeline NAME] [--time T] --screen WxH\n"
                 "                       [--language CODE] [--resources DIR] --out FILE.png\n");
    std::fprintf(stderr, "samples:");
    for (const std::string& n : samples::names())
        std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, "\n");
}

constexpr int kMaxSide = 8192;

bool parseSeconds(const char* text, double& seconds) {
    return engine::parseNumber(text, 0.0, kMaxSeconds, seconds);
}

// 0 when the arguments make sense, else the exit status.
int parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--sample") && hasValue) {
            o.sample = argv[++i];
        } else if (!std::strcmp(argv[i], "--scene") && hasValue) {
            o.scene = argv[++i];
        } else if (!std::strcmp(argv[i], "--timeline") && hasValue) {
            o.timeline = argv[++i];
            o.timelineGiven = true;
        } else if (!std::strcmp(argv[i], "--time") && hasValue) {
            if (!parseSeconds(argv[++i], o.seconds)) {
                std::fprintf(stderr, "numbaroo-render: bad time \"%s\" (want 0 to %g seconds)\n",
                             argv[i], kMaxSeconds);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--language") && hasValue) {
            o.language = argv[++i];
        } else if (!std::strcmp(argv[i], "--resources") && hasValue) {
            o.resources = argv[++i];
        } else if ((!std::strcmp(argv[i], "--size") || !std::strcmp(argv[i], "--screen")) &&
                   hasValue) {
            o.asApp = !std::strcmp(argv[i], "--screen");
            if (!engine::parseSizeText(argv[++i], kMaxSide, o.width, o.height)) {
                std::fprintf(stderr, "numbaroo-render: bad size \"%s\" (want WxH, 1 to %d each)\n",
                             argv[i], kMaxSide);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--out") && hasValue) {
            o.out = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    const bool oneSource = o.sample.empty() != o.scene.empty();
    const bool sceneOnly =
        o.timelineGiven || o.asApp || !o.language.empty() || !o.resources.empty();
    if (!oneSource || o.out.empty() || o.width <= 0 || (sceneOnly && o.scene.empty())) {
        usage();
        return 2;
    }
    return 0;
}

// FILE.png → FILE.rt.png, beside the screenshot.
std::string renderTexturePath(const std::string& out) {
    const std::string ext = ".png";
    std::string stem = out;
    if (stem.size() > ext.size() && stem.compare(stem.size() - ext.size(), ext.size(), ext) == 0)
        stem.resize(stem.size() - ext.size());
    return stem + ".rt.png";
}

// Scene files name embedded files and pictures as resource names ("samples/pulse.ccbi"), so
// the resource root is the nearest folder called "resources" above the file, else the
// working folder's "resources", else the file's own folder.
std::string resourceRootFor(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    for (fs::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (dir.filename() == "resources") return dir.string();
        if (dir == dir.root_path()) break;
    }
    std::error_code ec;
    if (fs::is_directory("resources", ec)) return fs::absolute("resources", ec).string();
    return file.parent_path().string();
}

// The scene file's root in a scene, with the timeline asked for running; none (logged) when
// the file cannot be read or has no such timeline.
engine::Scene* sceneFromFile(const Options& o) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::absolute(o.scene, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        ENGINE_LOGE(kTag, "no scene file %s", o.scene.c_str());
        return nullptr;
    }
    engine::FileUtils::getInstance()->setResourceRoot(o.resources.empty() ? resourceRootFor(file)
                                                                          : o.resources);
    if (o.asApp || !o.language.empty()) {
        // The folders the app searches on this screen in this language, high resolution first.
        GameApplication::g_IsHighResolution =
            o.asApp && float(o.width) >= GameApplication::kHighResolutionWidth;
        const std::string language = o.language.empty() ? "en" : o.language;
        PlioUtil::setCurrentLanguageCode(language);
        GameApplication::applyResourceFolders(language);
    }
    registerPlioNodeLoaders();
    sample_pictures::addToTextureCache();

    const engine::Size design = engine::Director::getInstance()->getWinSize();
    engine::Node* root = engine::SceneReader::readFile(file.string(), nullptr, design);
    if (!root) {
        ENGINE_LOGE(kTag, "scene file %s could not be read", o.scene.c_str());
        return nullptr;
    }
    if (o.timelineGiven) {
        auto* timelines = dynamic_cast<engine::TimelineManager*>(root->getUserObject());
        if (!timelines || !timelines->findTimeline(o.timeline)) {
            std::string known;
            if (timelines) {
                for (const std::string& name : timelines->getTimelineNames())
                    known += (known.empty() ? "" : ", ") + name;
            }
            ENGINE_LOGE(kTag, "scene file %s has no timeline \"%s\" (it has: %s)", o.scene.c_str(),
                        o.timeline.c_str(), known.empty() ? "none" : known.c_str());
            return nullptr;
        }
        timelines->runTimeline(o.timeline);
    }
    engine::Scene* scene = engine::Scene::create();
    if (scene) scene->addChild(root);
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int status = parseArguments(argc, argv, o)) return status;

    auto context = engine::HeadlessGLContext::create(o.width, o.height);
    if (!context) {
        std::fprintf(stderr, "numbaroo-render: no headless GL context\n");
        return 1;
    }
    engine::Renderer renderer;
    if (!renderer.init()) return 1;
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), o.width, o.height);

    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(engine::Size(float(o.width), float(o.height)));
    if (!o.asApp) {
        director->setDesignResolutionSize(float(o.width), float(o.height),
                                          engine::ResolutionPolicy::None);
    } else if (float(o.width) / float(o.height) > GameApplication::kLetterboxAspect) {
        // As the app's launch: wider than 16:9 is a letterboxed 16:9 area, else 768 high.
        director->setDesignResolutionSize(float(o.height) * GameApplication::kSixteenByNine,
                                          float(o.height), engine::ResolutionPolicy::ShowAll);
    } else {
        director->setDesignResolutionSize(GameApplication::kDesignWidth,
                                          GameApplication::kDesignHeight,
                                          engine::ResolutionPolicy::FixedHeight);
    }
    director->setRenderer(&renderer);

    engine::FrameStats stats;
    bool ok = false;
    {
        engine::PoolScope pool;
        engine::Scene* scene = nullptr;
        if (!o.scene.empty()) {
            scene = sceneFromFile(o);
        } else {
            samples::Options options;
            options.renderTextureFile = renderTexturePath(o.out);
            scene =
                samples::create(o.sample, engine::Size(float(o.width), float(o.height)), options);
            if (!scene) usage();
        }
        if (!scene) {
            director->reset();
            return 1;
        }
        // The first frame starts what the file plays; then T seconds of fixed steps.
        director->runWithScene(scene);
        director->mainLoop(0.f);
        const long frames = std::lround(o.seconds / double(kFrameStep));
        for (long i = 0; i < frames; ++i)
            director->mainLoop(kFrameStep);
        engine::Image image = engine::captureRunningScene(renderer, &stats);
        ok = !image.empty() && image.savePng(o.out);
        director->reset();
    }
    director->setRenderer(nullptr);
    if (!ok) {
        std::fprintf(stderr, "numbaroo-render: could not write %s\n", o.out.c_str());
        return 1;
    }
    const std::string& what = o.scene.empty() ? o.sample : o.scene;
    std::printf("numbaroo-render: %s %dx%d -> %s\n", what.c_str(), o.width, o.height,
                o.out.c_str());
    std::printf("draw calls: %u, quads: %u\n", stats.drawCalls, stats.quads);
    return 0;
}
