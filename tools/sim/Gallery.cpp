// The gallery's runner. Walks are separate processes because the engine's director, file
// utilities and host are one per process; each leaves its screenshots, logs and the files it
// used in its own folder, and this process reads them back once all have ended.
#include "tools/sim/Gallery.h"

#include "engine/base/Log.h"
#include "engine/image/Image.h"

#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

// Runs the planned walks as child processes and judges what they leave; a second entry point
// audits existing run folders. runGallery works in phases: it checks the fragments and renews the
// output folders, fills one WalkResult per walk in the process loop, then makes the thumbnails,
// both audits and the reports from those results and the walks' folders. Results keep the plan's
// order whatever order the processes end in, since Running holds the index. A file a walk did not
// leave reads as empty text, so a walk that died early still passes through the later phases.
extern char** environ;

namespace sim {
namespace {

namespace fs = std::filesystem;
const char* const kTag = "gallery";
using SteadyClock = std::chrono::steady_clock;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text) {
    // Written next to its place and renamed, so a reader never sees half a report.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

// Drops empty lines, so empty text gives an empty list. failureOf depends on that: the line after
// the FAILED one is then the next line with text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// The simulator's failure: its "FAILED" line and the one explaining it.
std::string failureOf(const std::string& output, int status) {
    // The first line holding FAILED wins: "FAILED at step 3" followed by "no such button" becomes
    // "FAILED at step 3 / no such button". Without one, as after a crash, only the status is left
    // to tell.
    const std::vector<std::string> all = lines(output);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].find("FAILED") == std::string::npos) continue;
        std::string text = all[i];
        if (i + 1 < all.size()) text += " / " + all[i + 1];
        return text;
    }
    return "the walk ended with status " + std::to_string(status);
}

// A started walk, kept in runGallery's map under its process id until waitpid has reaped it. The
// index is its place in results.
struct Running {
    size_t index;
    SteadyClock::time_point started;
    // Set once SIGKILL was sent, so it is not sent again and the walk is later reported as timed
    // out.
    bool killed = false;
};

// Starts one walk: the program on the walk's script, its output into output.txt.
pid_t startWalk(const GalleryOptions& options, const std::string& folder) {
    // Returns the child's process id without waiting for it, or -1 when the spawn failed.
    // posix_spawn does not search PATH, so options.program has to be a path that works from the
    // current folder.
    std::vector<std::string> words{options.program, "--script",    folder + "/walk.sim", "--out",
                                   folder,          "--resources", options.resources};
    words.insert(words.end(), options.hostArgs.begin(), options.hostArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete by now: a later insert
    // could move the strings and leave dangling pointers.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/output.txt";
    // The child performs these actions in the order they were added. Descriptor 1 has to be the
    // log before 2 becomes a copy of it; the other way round, errors would go to the gallery's own
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// A box filter down to width pixels: thumbnails that keep thin lines visible.
engine::Image shrink(const engine::Image& image, int width) {
    // An image already narrow enough, or a width of zero or less, comes back unchanged; nothing is
    // enlarged. The height follows the aspect ratio, rounded down but at least 1: 1024x768 at
    // width 200 gives 768 * 200 / 1024 = 150.
    if (image.empty() || width <= 0 || image.width() <= width) return image;
    const int height = std::max(1, int(int64_t(image.height()) * width / image.width()));
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    const uint8_t* in = image.data().data();
    for (int y = 0; y < height; ++y) {
        // Block edges come from the target index instead of a fixed step, so neighbouring blocks
        // meet without gap or overlap and the last ends at the image's edge. From 1024 to 200
        // columns, x = 0 averages columns 0 to 4 and x = 8 averages 40 to 45.
        const int y0 = int(int64_t(y) * image.height() / height);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * image.height() / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * image.width() / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * image.width() / width));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = in + size_t(sy) * image.stride();
                for (int sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += row[size_t(sx) * 4 + size_t(c)];
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                out[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum[c] / n);
        }
    }
    return engine::Image::fromPixels(width, height, std::move(out), image.hasAlpha());
}

// The catalogue the walks were given (the last --catalogue folder), for the gate settings.
std::string catalogueOf(const std::vector<std::string>& hostArgs) {
    // The loop stops one short of the end, so a --catalogue with no value after it is passed over.
    std::string folder;
    for (size_t i = 0; i + 1 < hostArgs.size(); ++i) {
        if (hostArgs[i] == "--catalogue") folder = hostArgs[i + 1];
    }
    return folder.empty() ? std::string() : folder + "/catalogue.json";
}

// The edition's presaved more-apps data, named after its "publishstore".
std::string moreAppsDataOf(const Walk& walk, const std::string& resources) {
    // Takes the first publishstore setting among the values the walk's row picks. "publishstore="
    // has 13 characters, so the google edition leads to presaved_moreapps_data_google.json. A walk
    // without the setting gets an empty path, which the caller skips.
    for (size_t f = 0; f < walk.row.size(); ++f) {
        const VariantValue& v = galleryFactors()[f].values[size_t(walk.row[f])];
        for (const auto& flag : v.hostFlags) {
            if (flag.size() == 2 && flag[0] == "setting" &&
                flag[1].rfind("publishstore=", 0) == 0) {
                return resources + "/reszorbimoreapps/presaved_moreapps_data_" +
                       flag[1].substr(13) + ".json";
            }
        }
    }
    return {};
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

// Returns 2 before any process starts when the fragments or the output folders are not usable.
// From there on a walk's failure is recorded in its WalkResult and the run goes on to the reports.
int runGallery(const GalleryOptions& options) {
    const auto started = SteadyClock::now();
    std::vector<Fragment> fragments;
    std::string error;
    // Loaded before the old folders are removed, so a typo in a guard leaves the last gallery in
    // place.
    if (!loadFragments(options.walksDir, &fragments, &error)) {
        std::fprintf(stderr, "numbaroo-sim: %s\n", error.c_str());
        return 2;
    }
    const std::vector<Walk> walks = planWalks(options.matrix);
    // The folders of an earlier gallery go: its walks may have been others.
    std::error_code ec;
    fs::remove_all(options.outDir + "/walks", ec);
    fs::remove_all(options.outDir + "/thumbs", ec);
    ec.clear();
    fs::create_directories(options.outDir + "/walks", ec);
    if (!ec) fs::create_directories(options.outDir + "/thumbs", ec);
    if (ec) {
        std::fprintf(stderr, "numbaroo-sim: cannot create %s\n", options.outDir.c_str());
        return 2;
    }

    // ---- The walks, a few processes at a time ------------------------------------------------
    std::vector<WalkResult> results(walks.size());
    std::map<pid_t, Running> running;
    size_t next = 0;
    // With zero slots the loop below could never start a walk.
    const size_t jobs = size_t(std::max(1, options.jobs));
    while (next < walks.size() || !running.empty()) {
        while (next < walks.size() && running.size() < jobs) {
            const Walk& walk = walks[next];
            results[next].walk = walk;
            const std::string folder = options.outDir + "/walks/" + walk.id;
            fs::remove_all(folder, ec);
            fs::create_directories(folder, ec);
            // The child reads this file through --script, so it has to exist before the start. A
            // failure is recorded and takes no slot, and next moves on to the other walks.
            if (!writeText(folder + "/walk.sim", composeWalk(walk, fragments))) {
                results[next].failure = "its script could not be written";
                ++next;
                continue;
            }
            const pid_t pid = startWalk(options, folder);
            if (pid < 0) {
                results[next].failure = "the simulator could not be started";
            } else {
                running[pid] = {next, SteadyClock::now(), false};
            }
            ++next;
        }
        // The map is empty here only when next has reached the end and the last starts failed.
        // Without this line waitpid would find no child and return -1.
        if (running.empty()) continue;
        // Polled, so a walk that hangs can be ended instead of holding the gallery.
        int status = 0;
        pid_t done = 0;
        bool timedOut = false;
        while (done == 0) {
            // WNOHANG gives 0 while no child has ended; the timeouts are then checked about every
            // 20 ms. A killed walk keeps its slot until a later round reaps it here.
            done = waitpid(-1, &status, WNOHANG);
            if (done != 0) break;
            for (auto& [pid, walk] : running) {
                const double age =
                    std::chrono::duration<double>(SteadyClock::now() - walk.started).count();
                if (age > options.walkTimeout && !walk.killed) {
                    kill(pid, SIGKILL);
                    walk.killed = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto it = running.find(done);
        // A negative result means that waitpid failed, and the loop ends. An id missing from the
        // map is a child that is not a walk and is ignored.
        if (done < 0 || it == running.end()) {
            if (done < 0) break;
            continue;
        }
        timedOut = it->second.killed;
        WalkResult& r = results[it->second.index];
        r.seconds = std::chrono::duration<double>(SteadyClock::now() - it->second.started).count();
        // A process ended by a signal has no exit status; -1 keeps it from counting as passed.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::string folder = options.outDir + "/walks/" + r.walk.id;
        // A walk that was sent the kill fails even if it managed to exit with 0 just before.
        r.passed = code == 0 && !timedOut;
        if (timedOut) {
            r.failure =
                "still running after " + std::to_string(int(options.walkTimeout)) + " s, ended";
        } else if (!r.passed) {
            r.failure = failureOf(readText(folder + "/output.txt"), code);
        }
        // Read for failed walks as well, so the screens reached before the end still show in the
        // contact sheet.
        r.screens = parseScreens(readText(folder + "/screens.tsv"));
        std::printf("numbaroo-sim: walk %s %s in %.1f s\n", r.walk.id.c_str(),
                    r.passed ? "passed" : "FAILED", r.seconds);
        running.erase(it);
    }

    // ---- Thumbnails, on as many threads as walks ran -----------------------------------------
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const WalkResult& r : results) {
        fs::create_directories(options.outDir + "/thumbs/" + r.walk.id, ec);
        for (const auto& screen : r.screens) {
            pictures.emplace_back(
                options.outDir + "/walks/" + r.walk.id + "/" + screen.first + ".png",
                options.outDir + "/thumbs/" + r.walk.id + "/" + screen.first + ".jpg");
        }
    }
    std::atomic<size_t> nextPicture{0};
    std::vector<std::thread> workers;
    for (size_t t = 0; t < jobs; ++t) {
        workers.emplace_back([&] {
            // The atomic increment hands each index to one thread, so no lock is needed. The list
            // does not change while the threads run, and the join below ends them before the
            // captured variables go.
            for (size_t i = nextPicture++; i < pictures.size(); i = nextPicture++) {
                engine::Image image;
                if (!image.loadFile(pictures[i].first) ||
                    !shrink(image, options.thumbWidth).saveJpeg(pictures[i].second, 80)) {
                    ENGINE_LOGW(kTag, "no thumbnail of %s", pictures[i].first.c_str());
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();

    // ---- The asset audit ----------------------------------------------------------------------
    const std::vector<std::string> resources = resourceFiles(options.resources);
    const std::set<std::string> resourceSet(resources.begin(), resources.end());
    std::set<std::string> used;
    std::map<std::string, std::set<std::string>> missing;    // file -> "walk (scene)"
    std::map<std::string, std::set<std::string>> fallbacks;  // language -> "file<TAB>others"
    for (const WalkResult& r : results) {
        const std::string folder = options.outDir + "/walks/" + r.walk.id;
        const std::vector<std::string> walkUsed = lines(readText(folder + "/used-files.txt"));
        used.insert(walkUsed.begin(), walkUsed.end());
        // Index 0 is the language factor in makeFactors; reordering the factors there would break
        // this line.
        const std::string language = galleryFactors()[0].values[size_t(r.walk.row[0])].id;
        for (const std::string& line : languageFallbacks(language, walkUsed, resources))
            fallbacks[language].insert(line);
        for (const std::string& line : lines(readText(folder + "/missing-assets.txt"))) {
            // The scene after the tab is optional. Without a tab, substr takes the whole line as
            // the file, and the walk's id stands without a scene in brackets.
            const size_t tab = line.find('\t');
            missing[line.substr(0, tab)].insert(
                r.walk.id + (tab == std::string::npos ? "" : " (" + line.substr(tab + 1) + ")"));
        }
        // The host opens some files by name itself (the intro movie): asked for all the same.
        std::istringstream calls(readText(folder + "/host-calls.jsonl"));
        std::string record;
        while (std::getline(calls, record)) {
            // The record is not parsed as JSON: the text between each pair of quotes is compared
            // with the resource names. q is the opening quote and end the closing one; q = end
            // makes the search go on behind the pair.
            for (size_t q = record.find('"'); q != std::string::npos; q = record.find('"', q + 1)) {
                const size_t end = record.find('"', q + 1);
                if (end == std::string::npos) break;
                const std::string word = record.substr(q + 1, end - q - 1);
                if (resourceSet.count(word)) used.insert(word);
                q = end;
            }
        }
    }
    // A sheet's texture is opened by its full path beside the sheet, past the lookup.
    std::vector<std::string> sheetTextures;
    // Collected first and added after the loop, so the set does not grow while it is walked.
    // ui/a.plist adds ui/a.png; a name that is no resource does no harm, as the set is only asked
    // about resource files.
    for (const std::string& name : used) {
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
            sheetTextures.push_back(name.substr(0, name.size() - 6) + ".png");
    }
    used.insert(sheetTextures.begin(), sheetTextures.end());
    std::string missingText;
    for (const auto& [file, where] : missing) {
        missingText += file;
        for (const std::string& w : where)
            missingText += "\t" + w;
        missingText += "\n";
    }
    std::string fallbackText;
    for (const auto& [language, files] : fallbacks) {
        for (const std::string& line : files)
            fallbackText += language + "\t" + line + "\n";
    }
    std::string unusedText;
    size_t unused = 0;
    for (const std::string& file : resources) {
        if (used.count(file)) continue;
        unusedText += file + "\n";
        ++unused;
    }

    // ---- The kid-safety audit -----------------------------------------------------------------
    SafetySettings base;
    const std::string catalogue = catalogueOf(options.hostArgs);
    // The locks are read once into base, and each walk then works on its own copy, so one walk's
    // gate and photo folder do not carry over to the next.
    if (!catalogue.empty() && !readCatalogueLocks(catalogue, &base, &error)) {
        std::fprintf(stderr, "numbaroo-sim: %s; every way out counts as locked\n", error.c_str());
    }
    std::string safetyText;
    size_t violations = 0;
    for (const WalkResult& r : results) {
        SafetySettings settings = base;
        const std::string folder = absolute(options.outDir + "/walks/" + r.walk.id);
        const std::string calls = readText(folder + "/host-calls.jsonl");
        // The data the walk used, else the edition's presaved data with every condition open.
        std::string used;
        const std::string data = moreAppsDataOf(r.walk, options.resources);
        // The data the run used is tried first, the presaved file only if that fails. Without a
        // path there is no warning. Inside this loop, used is a string that hides the asset
        // audit's set.
        if (!readRunMoreAppsLock(calls, options.resources, &settings, &used) && !data.empty() &&
            !readMoreAppsLock(data, &settings, &error)) {
            ENGINE_LOGW(kTag, "%s; the more-apps gate counts as asked for every time",
                        error.c_str());
        }
        settings.photoFolders = {folder + "/writable"};
        SafetyReport report = auditHostCalls(calls, settings);
        auditWrittenPictures(readText(folder + "/written-pictures.txt"), settings, &report);
        violations += report.violations.size();
        safetyText += describeReport("walks/" + r.walk.id, report);
    }

    // ---- The reports --------------------------------------------------------------------------
    size_t passed = 0;
    size_t shots = 0;
    for (const WalkResult& r : results) {
        passed += r.passed ? 1 : 0;
        shots += r.screens.size();
    }
    // The size of the full product, printed beside the number of walks: 4 x 4 x 5 x 3 = 240, with
    // the text "4 language x 4 display x 5 edition x 3 shape".
    size_t combinations = 1;
    std::string factorsText;
    for (const Factor& f : galleryFactors()) {
        combinations *= f.values.size();
        factorsText +=
            (factorsText.empty() ? "" : " x ") + std::to_string(f.values.size()) + " " + f.id;
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "%zu walks (%s matrix over %s = %zu combinations), %zu passed, %zu screenshots; "
                  "%zu missing files, %zu resource files no screen asked for, %zu kid-safety "
                  "violations; %.1f s with %zu walks at a time",
                  walks.size(), options.matrix == Matrix::Full ? "pairwise" : "small",
                  factorsText.c_str(), combinations, passed, shots, missing.size(), unused,
                  violations, wall, jobs);
    // The && chain stops at the first report that fails, and those after it are not written.
    const bool written = writeText(options.outDir + "/index.html",
                                   contactSheet(results, options.thumbWidth, summary)) &&
                         writeText(options.outDir + "/missing-assets.txt", missingText) &&
                         writeText(options.outDir + "/unused-resources.txt", unusedText) &&
                         writeText(options.outDir + "/language-fallbacks.txt", fallbackText) &&
                         writeText(options.outDir + "/kid-safety.txt", safetyText) &&
                         writeText(options.outDir + "/summary.txt", std::string(summary) + "\n");
    std::printf("numbaroo-sim: gallery: %s\n  %s/index.html\n", summary, options.outDir.c_str());
    for (const WalkResult& r : results) {
        if (!r.passed) std::printf("  walk %s failed: %s\n", r.walk.id.c_str(), r.failure.c_str());
    }
    if (!missing.empty()) std::printf("missing files (file, walks):\n%s", missingText.c_str());
    if (violations) std::printf("kid-safety violations:\n%s", safetyText.c_str());
    if (!written)
        std::fprintf(stderr, "numbaroo-sim: the gallery's reports could not be written\n");
    // Unused resources, language fallbacks and failed thumbnails are reported or logged but do not
    // change the exit code.
    return written && passed == walks.size() && missing.empty() && violations == 0 ? 0 : 1;
}

int runKidSafety(const std::vector<std::string>& runDirs, const SafetySettings& settings,
                 bool moreAppsGiven, const std::string& resources) {
    size_t violations = 0;
    for (const std::string& dir : runDirs) {
        const std::string folder = absolute(dir);
        const std::string log = folder + "/host-calls.jsonl";
        std::error_code ec;
        // Counted as a violation, since an absent log would otherwise read as empty text and leave
        // the audit no calls to judge.
        if (!fs::is_regular_file(log, ec)) {
            std::printf("%s: no host-calls.jsonl\n", dir.c_str());
            ++violations;
            continue;
        }
        SafetySettings own = settings;
        // Photo folders set by the caller hold for all runs; otherwise each run gets its own
        // writable folder, which is why the settings are copied per folder.
        if (own.photoFolders.empty()) own.photoFolders = {folder + "/writable"};
        const std::string calls = readText(log);
        std::string data;
        if (!moreAppsGiven && readRunMoreAppsLock(calls, resources, &own, &data)) {
            std::printf("%s: the more-apps gate of %s: %s\n", dir.c_str(), data.c_str(),
                        own.moreAppsLock.c_str());
        }
        SafetyReport report = auditHostCalls(calls, own);
        auditWrittenPictures(readText(folder + "/written-pictures.txt"), own, &report);
        violations += report.violations.size();
        std::printf("%s", describeReport(dir, report).c_str());
    }
    std::printf("numbaroo-sim: kid-safety: %zu run folders, %zu violations\n", runDirs.size(),
                violations);
    return violations == 0 ? 0 : 1;
}

}  // namespace sim
