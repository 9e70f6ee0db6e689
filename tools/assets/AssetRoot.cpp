// Looks for the asset root by its manifest, so a half-made folder is not taken for a root.
#include "tools/assets/AssetRoot.h"

#include <cstdlib>
#include <filesystem>

namespace assetgen {

namespace {

// Tries a fixed list of candidate folders and returns the first that holds a regular
// manifest.json, as an absolute path with "." and ".." folded away. An environment value without a
// manifest is passed over and the search goes on. An empty string means that no candidate matched.
bool holdsRoot(const std::filesystem::path& dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_regular_file(dir / "manifest.json", ec);
}

std::string normalised(const std::filesystem::path& dir) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(dir, ec);
    return (ec ? dir : p).lexically_normal().string();
}

}  // namespace

std::string findAssetRoot(const char* argv0) {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("NUMBAROO_ASSET_ROOT"); env && *env) {
        if (holdsRoot(env)) return normalised(env);
    }
    if (argv0 && *argv0) {
        std::error_code ec;
        // On Linux this link names the running program even when argv0 is a bare name found
        // through PATH; argv0 is only the fallback.
        fs::path exe = fs::canonical("/proc/self/exe", ec);
        if (ec) exe = fs::absolute(argv0, ec);
        fs::path dir = exe.parent_path();
        for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
            if (holdsRoot(dir / "assets")) return normalised(dir / "assets");
        }
    }
#ifdef NUMBAROO_BUILD_ASSET_ROOT
    if (holdsRoot(NUMBAROO_BUILD_ASSET_ROOT)) return normalised(NUMBAROO_BUILD_ASSET_ROOT);
#endif
    return std::string();
}

}  // namespace assetgen
