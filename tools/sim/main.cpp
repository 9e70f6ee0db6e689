// numbaroo-sim: runs an app headless from a script on the desktop host, deterministically, and
// leaves what happened in a folder (docs/simulator.md). Exit status 0 when every expectation
// held, 1 when one failed, 2 for a bad command line or script.
#include "engine/base/AutoreleasePool.h"
#include "tools/assets/AssetRoot.h"
#include "tools/desktop/Screens.h"
#include "tools/sim/Gallery.h"
#include "tools/sim/Launchers.h"
#include "tools/sim/Script.h"
#include "tools/sim/Simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The text goes to stderr, so stdout carries only what --list-apps prints. The host's flags come
// from HostConfig itself. Nothing is returned here: callers answer kUsage themselves.
void usage() {
    std::fprintf(stderr,
                 "usage: numbaroo-sim --script FILE --out DIR [--writable DIR] [--app NAME]\n"
                 "                    [--resources DIR] [--seed N] [host flags]\n"
                 "       numbaroo-sim --gallery DIR [--matrix full|small] [--jobs N]\n"
                 "                    [--walks DIR] [--resources DIR] [host flags]\n"
                 "       numbaroo-sim --kid-safety RUN_DIR [--kid-safety RUN_DIR ...]\n"
                 "                    [--audit-catalogue FILE] [--audit-moreapps FILE]\n"
                 "       numbaroo-sim --list-apps\n"
                 "host flags:\n%s",
                 desktop_host::HostConfig::flagsUsage().c_str());
}

// Reads the link /proc/self/exe, which on Linux names the running binary whatever the working
// directory or the way it was started. If the link can't be read, argv[0] is used as given, and a
// null argv0 gives the bare program name.
std::string programPath(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0 ? argv0 : "numbaroo-sim") : self.string();
}

// The gallery over the build's own content unless the flags name a catalogue or content.
int runGallery(sim::GalleryOptions gallery, const sim::Options& options, int argc, char** argv) {
    gallery.program = programPath(argc > 0 ? argv[0] : nullptr);
    gallery.resources = options.resources;
    // Only the asset root is looked for here. The script run's second choice,
    // desktop::findResourceRoot, is not tried, so an empty result ends in kUsage below.
    if (gallery.resources.empty())
        gallery.resources = assetgen::findAssetRoot(argc > 0 ? argv[0] : nullptr);
    if (gallery.walksDir.empty()) gallery.walksDir = NUMBAROO_GALLERY_WALKS;
    const auto& flags = gallery.hostArgs;
    // Either flag alone counts as own content and keeps all three defaults away, the bandwidth
    // included. Only whole words match.
    const bool ownContent = std::find(flags.begin(), flags.end(), "--catalogue") != flags.end() ||
                            std::find(flags.begin(), flags.end(), "--content") != flags.end();
    if (!ownContent) {
        // About two seconds a pack, so the menu's first gauge is seen filling.
        const std::string content = NUMBAROO_GALLERY_CONTENT;
        // The defaults go in front, so the flags from the command line follow them: with
        // "--bandwidth 5000" given, the list ends "--bandwidth 120000 --bandwidth 5000".
        gallery.hostArgs.insert(gallery.hostArgs.begin(), {"--catalogue", content, "--content",
                                                           content, "--bandwidth", "120000"});
    }
    if (gallery.resources.empty()) {
        std::fprintf(stderr, "numbaroo-sim: no asset root found; pass --resources DIR\n");
        return sim::kUsage;
    }
    std::error_code ec;
    gallery.resources = std::filesystem::absolute(gallery.resources, ec).string();
    return sim::runGallery(gallery);
}

}  // namespace

// Reads the whole command line first and then picks one mode: the kid-safety audit if a run folder
// was given, else the gallery, else a script run. Values land in options, gallery and
// auditSettings side by side, so flags may come in any order, and those the chosen mode doesn't
// use are still checked. Bad input ends in kUsage before any mode starts.
int main(int argc, char** argv) {
    // The program's own pool under every frame, as in the desktop program.
    engine::PoolScope programPool;
    sim::Options options;
    std::string scriptPath;
    // The gallery hands its host flags on to every walk as they were written.
    sim::GalleryOptions gallery;
    std::vector<std::string> auditDirs;
    sim::SafetySettings auditSettings;
    bool moreAppsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Answers at once: arguments after it are never looked at, while a bad one before it has
        // already ended the program.
        if (arg == "--list-apps") {
            for (const sim::Launcher& launcher : sim::launchers())
                std::printf("%-24s %s\n", launcher.name.c_str(), launcher.about.c_str());
            return sim::kPassed;
        }
        // The branches below read argv[++i] unchecked and rely on this list, so a new option with
        // a value must be added here too. The next word is taken whatever it looks like: "--out
        // --seed" makes "--seed" the folder.
        if ((arg == "--script" || arg == "--out" || arg == "--app" || arg == "--resources" ||
             arg == "--seed" || arg == "--writable" || arg == "--gallery" || arg == "--matrix" ||
             arg == "--jobs" || arg == "--walks" || arg == "--kid-safety" ||
             arg == "--audit-catalogue" || arg == "--audit-moreapps") &&
            !hasValue) {
            std::fprintf(stderr, "numbaroo-sim: %s needs a value\n", arg.c_str());
            return sim::kUsage;
        }
        if (arg == "--gallery") {
            gallery.outDir = argv[++i];
        } else if (arg == "--matrix") {
            const std::string matrix = argv[++i];
            if (matrix != "full" && matrix != "small") {
                std::fprintf(stderr, "numbaroo-sim: --matrix is full or small\n");
                return sim::kUsage;
            }
            gallery.matrix = matrix == "full" ? sim::Matrix::Full : sim::Matrix::Small;
        } else if (arg == "--jobs") {
            int64_t jobs = 0;
            if (!sim::parseInt(argv[++i], 1, 64, &jobs)) {
                std::fprintf(stderr, "numbaroo-sim: --jobs takes 1 to 64\n");
                return sim::kUsage;
            }
            // The cast can't lose anything, since parseInt has held the number to 1 to 64.
            gallery.jobs = int(jobs);
        } else if (arg == "--walks") {
            gallery.walksDir = argv[++i];
        } else if (arg == "--kid-safety") {
            // May be repeated; the folders are kept in the order given, and one is enough to
            // choose the audit.
            auditDirs.push_back(argv[++i]);
        } else if (arg == "--audit-catalogue" || arg == "--audit-moreapps") {
            std::string error;
            // Just one arm of the conditional runs, so i moves on by one although ++i is written
            // twice. Both readers fill the same auditSettings.
            const bool read = arg == "--audit-catalogue"
                                  ? sim::readCatalogueLocks(argv[++i], &auditSettings, &error)
                                  : sim::readMoreAppsLock(argv[++i], &auditSettings, &error);
            if (!read) {
                std::fprintf(stderr, "numbaroo-sim: %s\n", error.c_str());
                return sim::kUsage;
            }
            // Once true it stays true, also when an --audit-catalogue follows. The audit is told
            // this apart from the settings.
            moreAppsGiven = moreAppsGiven || arg == "--audit-moreapps";
        } else if (arg == "--script") {
            scriptPath = argv[++i];
        } else if (arg == "--out") {
            options.outDir = argv[++i];
        } else if (arg == "--writable") {
            // Set directly on the configuration rather than through applyFlag, so it isn't added
            // to gallery.hostArgs.
            options.config.writableDir = argv[++i];
        } else if (arg == "--app") {
            options.app = argv[++i];
        } else if (arg == "--resources") {
            options.resources = argv[++i];
        } else if (arg == "--seed") {
            int64_t seed = 0;
            // The number is read into 64 bits because the upper bound, 4294967295, doesn't fit a
            // signed 32-bit integer. After the check the cast to uint32_t is exact.
            if (!sim::parseInt(argv[++i], 0, UINT32_MAX, &seed)) {
                std::fprintf(stderr, "numbaroo-sim: --seed takes 0 to %u\n", UINT32_MAX);
                return sim::kUsage;
            }
            options.seed = static_cast<uint32_t>(seed);
        } else {
            std::string error;
            // The answer is the number of words used, counting the flag itself; 0 means the host
            // doesn't know the flag, and a negative number means an error with its text in error.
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
            // Copies the flag with its values. With i = 3 and taken = 2, argv[3] and argv[4] are
            // copied, i becomes 4, and the loop's own ++i goes on to 5.
            gallery.hostArgs.insert(gallery.hostArgs.end(), argv + i, argv + i + taken);
            i += taken - 1;
        }
    }
    if (!auditDirs.empty()) {
        std::string resources = options.resources;
        if (resources.empty()) resources = assetgen::findAssetRoot(argc > 0 ? argv[0] : nullptr);
        return sim::runKidSafety(auditDirs, auditSettings, moreAppsGiven, resources);
    }
    // Of options, the gallery uses only resources; the app, the seed and the script are not passed
    // on.
    if (!gallery.outDir.empty()) return runGallery(gallery, options, argc, argv);
    if (scriptPath.empty() || options.outDir.empty()) {
        usage();
        return sim::kUsage;
    }
    // Checked before the script is loaded, so a wrong app name is reported first.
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
    // A folder given with --resources skips both searches and is taken without a look at whether
    // it exists.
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
    // Relative folders would be taken from the resource root by the engine's file lookup; the
    // run's folder too, since the writable folder is inside it unless given (a relative one made
    // the camera's photo unreadable and its path relative).
    std::error_code ec;
    // Pointers let the loop rewrite the options in place. An empty folder stays empty, so a
    // writable folder that wasn't given still reads as not given, and a path that can't be made
    // absolute is kept as written.
    for (std::string* folder : {&options.resources, &options.config.writableDir, &options.outDir}) {
        if (folder->empty()) continue;
        const std::filesystem::path full = std::filesystem::absolute(*folder, ec);
        if (!ec) *folder = full.string();
    }
    return sim::runScript(script, options);
}
