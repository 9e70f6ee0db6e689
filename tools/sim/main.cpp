// numbaroo-sim: runs an app headless from a script on the desktop host, deterministically, and
// leaves what happened in a folder (docs/simulator.md). Exit status 0 when every expectation
// held, 1 when one failed, 2 for a bad command line or script.
#include "engine/base/AutoreleasePool.h"
#include "tools/assets/AssetRoot.h"
#include "tools/desktop/Screens.h"
#include "tools/sim/Launchers.h"
#include "tools/sim/Script.h"
#include "tools/sim/Simulator.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: numbaroo-sim --script FILE --out DIR [--writable DIR] [--app NAME]\n"
                 "                    [--resources DIR] [--seed N] [host flags]\n"
                 "       numbaroo-sim --list-apps\n"
                 "host flags:\n%s",
                 desktop_host::HostConfig::flagsUsage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own pool under every frame, as in the desktop program.
    engine::PoolScope programPool;
    sim::Options options;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list-apps") {
            for (const sim::Launcher& launcher : sim::launchers())
                std::printf("%-24s %s\n", launcher.name.c_str(), launcher.about.c_str());
            return sim::kPassed;
        }
        if ((arg == "--script" || arg == "--out" || arg == "--app" || arg == "--resources" ||
             arg == "--seed" || arg == "--writable") &&
            !hasValue) {
            std::fprintf(stderr, "numbaroo-sim: %s needs a value\n", arg.c_str());
            return sim::kUsage;
        }
        if (arg == "--script") {
            scriptPath = argv[++i];
        } else if (arg == "--out") {
            options.outDir = argv[++i];
        } else if (arg == "--writable") {
            options.config.writableDir = argv[++i];
        } else if (arg == "--app") {
            options.app = argv[++i];
        } else if (arg == "--resources") {
            options.resources = argv[++i];
        } else if (arg == "--seed") {
            int64_t seed = 0;
            if (!sim::parseInt(argv[++i], 0, UINT32_MAX, &seed)) {
                std::fprintf(stderr, "numbaroo-sim: --seed takes 0 to %u\n", UINT32_MAX);
                return sim::kUsage;
            }
            options.seed = static_cast<uint32_t>(seed);
        } else {
            std::string error;
            const int taken = options.config.applyFlag(argc, argv, i, &error);
            if (taken < 0) {
                std::fprintf(stderr, "numbaroo-sim: %s\n", error.c_str());
                return sim::kUsage;
            }
            if (taken == 0) {
                std::fprintf(stderr, "numbaroo-sim: unknown argument \"%s\"\n", arg.c_str());
                usage();
                return sim::kUsage;
            }
            i += taken - 1;
        }
    }
    if (scriptPath.empty() || options.outDir.empty()) {
        usage();
        return sim::kUsage;
    }
    if (!sim::findLauncher(options.app)) {
        std::fprintf(stderr, "numbaroo-sim: no app \"%s\" (--list-apps lists them)\n",
                     options.app.c_str());
        return sim::kUsage;
    }
    sim::Script script;
    std::string error;
    if (!sim::loadScript(scriptPath, &script, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return sim::kUsage;
    }
    if (options.resources.empty()) {
        // The generated asset root, as the app reads it; the repository's text resources when
        // the build has not made one.
        options.resources = assetgen::findAssetRoot(argc > 0 ? argv[0] : nullptr);
        if (options.resources.empty())
            options.resources = desktop::findResourceRoot(argc > 0 ? argv[0] : nullptr);
        if (options.resources.empty()) {
            std::fprintf(stderr, "numbaroo-sim: no resources folder found; pass --resources DIR\n");
            return sim::kUsage;
        }
    }
    // Relative folders would be taken from the resource root by the engine's file lookup.
    std::error_code ec;
    for (std::string* folder : {&options.resources, &options.config.writableDir}) {
        if (folder->empty()) continue;
        const std::filesystem::path full = std::filesystem::absolute(*folder, ec);
        if (!ec) *folder = full.string();
    }
    return sim::runScript(script, options);
}
