// The desktop program's list of screens and the director set-up each one needs.
#include "tools/desktop/Screens.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "tools/samples/RenderSamples.h"
#include "tools/samples/FrameworkSample.h"

#include <filesystem>
#include <system_error>

namespace desktop {

namespace {
constexpr const char* kFrameworkName = "framework";
}

size_t screenCount() {
    return 1 + samples::names().size();
}

// Index 0 is the framework screen, so sample names sit one lower in their list: index 1 gives
// names() entry 0. An index of screenCount() or more makes at() throw.
std::string screenName(size_t index) {
    if (index == 0) return kFrameworkName;
    return samples::names().at(index - 1);
}

engine::Size screenDesignSize(size_t index) {
    return index == 0 ? engine::Size(kFrameworkWidth, kFrameworkHeight)
                      : engine::Size(kSampleWidth, kSampleHeight);
}

// The frame is in real pixels and the design size in layout units; ShowAll fits one into the other
// with a single scale, so proportions hold.
void setUpDirector(engine::Renderer* renderer, size_t index, int pixelWidth, int pixelHeight) {
    engine::Director* d = engine::Director::getInstance();
    const engine::Size design = screenDesignSize(index);
    d->setFrameSize(engine::Size(float(pixelWidth), float(pixelHeight)));
    d->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::ShowAll);
    d->setRenderer(renderer);
}

// rtFile matters only to the samples; index 0 ignores it.
engine::Scene* createScreen(size_t index, const std::string& rtFile) {
    if (index == 0) return FrameworkSampleScene::create();
    samples::Options options;
    options.renderTextureFile = rtFile;
    return samples::create(screenName(index), screenDesignSize(index), options);
}

std::string findResourceRoot(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Passing ec makes a missing or unreadable folder answer false instead of throwing.
    auto holdsSamples = [&ec](const fs::path& dir) {
        return fs::is_regular_file(dir / "resources" / FrameworkSampleScene::kFile, ec);
    };
    if (holdsSamples(fs::current_path(ec))) return (fs::current_path(ec) / "resources").string();
    // The program lives in <repo>/<build>/tools/desktop; look upwards from it.
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the path comes from argv0; a null one leaves dir empty and the
    // loop is skipped.
    if (ec || program.empty()) program = fs::weakly_canonical(fs::path(argv0 ? argv0 : ""), ec);
    fs::path dir = program.parent_path();
    // Tries the program's folder and up to five above it; from <repo>/<build>/tools/desktop the
    // repository is the fourth.
    for (int i = 0; i < 6 && !dir.empty(); ++i, dir = dir.parent_path()) {
        if (holdsSamples(dir)) return (dir / "resources").string();
        // The root is its own parent, so dir would never become empty here.
        if (dir == dir.root_path()) break;
    }
    return {};
}

}  // namespace desktop
