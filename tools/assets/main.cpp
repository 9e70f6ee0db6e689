// numbaroo-assetgen: makes one group of the asset root from its recipe (or copies the text
// resources in), writing a manifest fragment that the build uses as the group's stamp; a last
// step joins the fragments into the root's manifest and prints the time generation took.
#include "engine/base/Log.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Recipes.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "assetgen";

struct Options {
    std::string mode;  // "group", "copy" or "manifest"
    std::string recipe, from, root, fragment, work, font, sourceDir, group;
    std::vector<std::string> inputs, fragments;
};

void usage() {
    std::fprintf(stderr,
                 "usage: numbaroo-assetgen group --recipe FILE --root DIR --fragment FILE "
                 "--work DIR [--font FILE] [--source-dir DIR]\n"
                 "       numbaroo-assetgen copy --from DIR --root DIR --fragment FILE "
                 "[--source-dir DIR]\n"
                 "       numbaroo-assetgen manifest --root DIR FRAGMENT...\n");
}

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.mode = argv[1];
    std::map<std::string, std::string*> flags = {
        {"--recipe", &o.recipe},       {"--from", &o.from}, {"--root", &o.root},
        {"--fragment", &o.fragment},   {"--work", &o.work}, {"--font", &o.font},
        {"--source-dir", &o.sourceDir}};
    for (int i = 2; i < argc; ++i) {
        const auto flag = flags.find(argv[i]);
        if (flag != flags.end()) {
            if (i + 1 >= argc) return false;
            *flag->second = argv[++i];
        } else if (argv[i][0] == '-') {
            return false;
        } else {
            o.fragments.push_back(argv[i]);
        }
    }
    if (o.root.empty()) return false;
    if (o.mode == "group") return !o.recipe.empty() && !o.fragment.empty() && !o.work.empty();
    if (o.mode == "copy") return !o.from.empty() && !o.fragment.empty();
    return o.mode == "manifest" && !o.fragments.empty();
}

bool readJson(const std::string& path, Json::Value& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &out, &errors)) {
        ENGINE_LOGE(kTag, "%s: %s", path.c_str(), errors.c_str());
        return false;
    }
    return true;
}

bool writeJson(const std::string& path, const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    std::string text = Json::writeString(builder, value) + "\n";
    const fs::path p(path);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    return assetgen::writeAsset(p.parent_path().string(), p.filename().string(), text);
}

// Inputs inside the repository are named from its root, so manifests read the same anywhere.
std::string inputName(const std::string& path, const std::string& sourceDir) {
    if (sourceDir.empty()) return path;
    std::error_code ec;
    const fs::path rel = fs::relative(fs::absolute(path, ec), fs::absolute(sourceDir, ec), ec);
    if (ec || rel.empty() || *rel.begin() == "..") return path;
    return rel.generic_string();
}

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Removes a file of the root that no group makes any more, with the folders it leaves empty.
void removeFromRoot(const std::string& name, const std::string& root) {
    if (!assetgen::isSafeAssetName(name)) return;
    std::error_code ec;
    fs::remove(fs::path(root) / name, ec);
    for (fs::path dir = fs::path(name).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (!fs::is_empty(fs::path(root) / dir, ec) || ec) break;
        fs::remove(fs::path(root) / dir, ec);
    }
}

int runGroup(const Options& o) {
    const double started = now();
    std::error_code ec;
    assetgen::GroupContext ctx;
    ctx.root = fs::absolute(o.root, ec).string();
    ctx.fontPath = o.font;
    Json::Value old;
    const bool hadOld = readJson(o.fragment, old);
    fs::remove(o.fragment, ec);  // a failed run must leave the group out of date

    Json::Value fragment;
    Json::Value inputs(Json::arrayValue);
    bool ok;
    if (o.mode == "copy") {
        fragment["group"] = o.group.empty() ? "resources" : o.group;
        inputs.append(inputName(o.from, o.sourceDir) + "/");
        ok = assetgen::copyTree(o.from, ctx);
    } else {
        fragment["group"] = fs::path(o.recipe).stem().string();
        inputs.append(inputName(o.recipe, o.sourceDir));
        if (!o.font.empty()) inputs.append(o.font);
        ctx.workDir = fs::absolute(o.work, ec).string();
        fs::remove_all(ctx.workDir, ec);
        fs::create_directories(ctx.workDir, ec);
        Json::Value recipe;
        ok = !ec && readJson(o.recipe, recipe) && assetgen::buildGroup(recipe, ctx);
        fs::remove_all(ctx.workDir, ec);
    }
    const std::string group = fragment["group"].asString();
    if (!ok) {
        std::fprintf(stderr, "assetgen: group %s failed\n", group.c_str());
        return 1;
    }
    // Files the group made last time and no longer makes are removed by the manifest step,
    // once every group has run: one of them may have moved to a group that runs beside this.
    Json::Value replaced(Json::arrayValue);
    if (hadOld) {
        const std::set<std::string> kept(ctx.outputs.begin(), ctx.outputs.end());
        for (const Json::Value& f : assetgen::member(old, "files"))
            if (!kept.count(assetgen::textValue(f))) replaced.append(assetgen::textValue(f));
        for (const Json::Value& f : assetgen::member(old, "replaced"))
            if (!kept.count(assetgen::textValue(f))) replaced.append(assetgen::textValue(f));
    }
    fragment["inputs"] = inputs;
    if (!replaced.empty()) fragment["replaced"] = replaced;
    Json::Value files(Json::arrayValue);
    for (const std::string& name : ctx.outputs)
        files.append(name);
    fragment["files"] = files;
    const double ended = now();
    fragment["started"] = started;
    fragment["ended"] = ended;
    if (!writeJson(o.fragment, fragment)) return 1;
    std::printf("assetgen: %s: %zu files in %.1f s\n", group.c_str(), ctx.outputs.size(),
                ended - started);
    return 0;
}

// A recipe that was removed or renamed leaves its fragment beside the others; it goes, and
// the names it listed are candidates for removal like the ones groups replaced.
void collectDroppedGroups(const Options& o, std::set<std::string>& candidates) {
    std::set<fs::path> current;
    std::error_code ec;
    for (const std::string& f : o.fragments)
        current.insert(fs::absolute(f, ec).lexically_normal());
    const fs::path dir = fs::absolute(o.fragments[0], ec).parent_path();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path path = entry.path().lexically_normal();
        if (path.extension() != ".json" || path.filename() == "written.json" ||
            current.count(path)) {
            continue;
        }
        Json::Value dropped;
        if (readJson(path.string(), dropped)) {
            for (const char* list : {"files", "replaced"})
                for (const Json::Value& f : assetgen::member(dropped, list))
                    candidates.insert(assetgen::textValue(f));
        }
        fs::remove(path, ec);
    }
}

int runManifest(const Options& o) {
    const std::string manifestPath = (fs::path(o.root) / "manifest.json").string();
    // Groups that started after the last manifest was written ran in this build; the time
    // printed is theirs, first start to last end. The time of writing stays beside the
    // fragments, out of the root, so the manifest's bytes depend on its inputs alone.
    const std::string stampPath =
        (fs::path(o.fragments[0]).parent_path() / "written.json").string();
    Json::Value previous;
    const double lastWritten =
        readJson(stampPath, previous) ? assetgen::numberOf(previous, "written", 0.0) : 0.0;
    // Candidates for removal: what the last manifest listed, what groups replaced and what
    // dropped groups made. Only names no current group makes are removed.
    std::set<std::string> candidates;
    Json::Value lastManifest;
    if (readJson(manifestPath, lastManifest)) {
        for (const Json::Value& f : assetgen::member(lastManifest, "files"))
            candidates.insert(assetgen::textOf(f, "name"));
    }
    collectDroppedGroups(o, candidates);
    std::map<std::string, Json::Value> byName;
    double first = 0, last = 0;
    size_t fresh = 0;
    for (const std::string& path : o.fragments) {
        Json::Value fragment;
        if (!readJson(path, fragment)) {
            ENGINE_LOGE(kTag, "cannot read the fragment %s", path.c_str());
            return 1;
        }
        const double started = assetgen::numberOf(fragment, "started", 0.0);
        const double ended = assetgen::numberOf(fragment, "ended", 0.0);
        if (started >= lastWritten) {
            if (fresh == 0 || started < first) first = started;
            if (fresh == 0 || ended > last) last = ended;
            ++fresh;
        }
        for (const Json::Value& f : assetgen::member(fragment, "files")) {
            const std::string name = assetgen::textValue(f);
            Json::Value entry;
            entry["name"] = name;
            entry["group"] = assetgen::textOf(fragment, "group");
            entry["inputs"] = assetgen::member(fragment, "inputs");
            if (name.empty() || byName.count(name)) {
                ENGINE_LOGE(kTag, "%s: a file without a name or made by two groups", path.c_str());
                return 1;
            }
            byName[name] = entry;
        }
        for (const Json::Value& f : assetgen::member(fragment, "replaced"))
            candidates.insert(assetgen::textValue(f));
    }
    for (const std::string& name : candidates)
        if (!name.empty() && !byName.count(name)) removeFromRoot(name, o.root);
    Json::Value manifest;
    Json::Value files(Json::arrayValue);
    for (auto& [name, entry] : byName)
        files.append(entry);
    manifest["files"] = files;
    if (!writeJson(manifestPath, manifest)) return 1;
    Json::Value stamp;
    stamp["written"] = now();
    writeJson(stampPath, stamp);
    std::printf("assetgen: %zu files from %zu groups; %zu groups made in %.1f s\n", byName.size(),
                o.fragments.size(), fresh, last - first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    engine::setLogLevel(engine::LogLevel::Warn);
    if (o.mode == "manifest") return runManifest(o);
    return runGroup(o);
}
