// File lookup along the search-resolution order, file reading, and the writable folder.
// Lookups are cached because scenes ask for the same art and sounds again and again.
#include "engine/platform/FileUtils.h"

#include "engine/base/Log.h"

#include <cstdlib>
#include <sys/stat.h>

namespace engine {
namespace {

// Turns resource names into full paths, reads files through them and provides the writable folder.
// Name lookups go through lookup, which searches under the mutex and calls the observers after
// releasing it. The first regular file found wins and is cached, and each setter that changes
// where the search looks clears the cache and the list of reported misses. Methods whose names end
// in Locked expect the caller to hold the mutex, which cannot be locked twice by one thread.
const char* const kTag = "fileutils";

// An empty path stays empty, because a lone slash would turn a relative candidate into an absolute
// one.
std::string withTrailingSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a failed stat
// does not.
bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A relative XDG_DATA_HOME is passed over in favour of HOME. An empty result tells getWritablePath
// that neither could be used.
std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && FileUtils::isAbsolutePath(xdg)) {
        return withTrailingSlash(xdg) + "numbaroo/";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) return withTrailingSlash(home) + ".local/share/numbaroo/";
    return "";
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    // Never destroyed: loaders and the audio engine may still ask during shutdown.
    static FileUtils* instance = new FileUtils();
    return instance;
}

// Clears the one instance in place rather than replacing it, so pointers obtained from getInstance
// stay valid.
void FileUtils::resetInstance() {
    FileUtils* self = getInstance();
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->resourceRoot_.clear();
    self->resolutionOrder_ = {{"", 1.f}};
    self->searchPaths_.clear();
    self->writablePath_.clear();
    self->cache_.clear();
    self->reportedMissing_.clear();
    self->missingObserver_.reset();
    self->foundObserver_.reset();
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

void FileUtils::setResourceRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    resourceRoot_ = withTrailingSlash(root);
    cache_.clear();
    reportedMissing_.clear();
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resourceRoot_;
}

void FileUtils::setSearchResolutionsOrder(const std::vector<ResolutionFolder>& order) {
    std::lock_guard<std::mutex> lock(mutex_);
    resolutionOrder_.clear();
    for (const auto& entry : order) {
        resolutionOrder_.push_back({withTrailingSlash(entry.folder), entry.scaleFactor});
    }
    // The empty folder comes last, so files outside the resolution folders are still found, with
    // factor 1, but only after those folders were tried. The getter returns this entry too.
    resolutionOrder_.push_back({"", 1.f});
    cache_.clear();
    reportedMissing_.clear();
}

std::vector<ResolutionFolder> FileUtils::getSearchResolutionsOrder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resolutionOrder_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    searchPaths_.clear();
    for (const auto& path : paths)
        searchPaths_.push_back(withTrailingSlash(path));
    cache_.clear();
    reportedMissing_.clear();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string entry = withTrailingSlash(path);
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), entry);
    } else {
        searchPaths_.push_back(entry);
    }
    cache_.clear();
    reportedMissing_.clear();
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return searchPaths_;
}

// Expects the mutex to be held. With root "/app/" and search paths "a/" and "/dl/" it gives
// "/app/a/" and "/dl/". Once search paths are set, the root itself is searched only if one of them
// is empty.
std::vector<std::string> FileUtils::resolvedSearchPathsLocked() const {
    std::vector<std::string> out;
    if (searchPaths_.empty()) {
        out.push_back(resourceRoot_);
        return out;
    }
    for (const auto& path : searchPaths_) {
        out.push_back(isAbsolutePath(path) ? path : resourceRoot_ + path);
    }
    return out;
}

FileUtils::Found FileUtils::lookupLocked(const std::string& filename, bool* fresh) const {
    if (filename.empty()) return {};
    // An absolute name is returned without a look at the disk, so a non-empty path is no proof
    // that the file exists. Neither observer hears of such names.
    if (isAbsolutePath(filename)) return {filename, 1.f};
    auto cached = cache_.find(filename);
    if (cached != cache_.end()) {
        // An entry not yet marked as reported sets fresh on its first lookup, so the found
        // observer hears of a file once per cache entry.
        if (!cached->second.reported && fresh) *fresh = true;
        cached->second.reported = true;
        return cached->second;
    }
    // The search path outranks the resolution folder: with paths "a/" and "b/" and folders "hd/"
    // and "", the order is a/hd/x, a/x, b/hd/x, b/x.
    for (const auto& base : resolvedSearchPathsLocked()) {
        for (const auto& entry : resolutionOrder_) {
            std::string candidate = base + entry.folder + filename;
            if (isRegularFile(candidate)) {
                Found found{std::move(candidate), entry.scaleFactor, true};
                cache_[filename] = found;
                if (fresh) *fresh = true;
                return found;
            }
        }
    }
    // Misses are not cached: a download may bring the file later.
    if (reportedMissing_.insert(filename).second) {
        // The insertion succeeds only for a new name, so the warning appears once until the set is
        // cleared. The missing-file observer, in contrast, is called on every miss.
        ENGINE_LOGW(kTag, "file not found: %s", filename.c_str());
    }
    return {};
}

FileUtils::Found FileUtils::lookup(const std::string& filename) const {
    Found found;
    bool fresh = false;
    // The shared pointers keep an observer alive through its call even if another thread replaces
    // it after the lock is released.
    std::shared_ptr<const MissingFileObserver> observer;
    std::shared_ptr<const FoundFileObserver> foundObserver;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        found = lookupLocked(filename, &fresh);
        if (found.path.empty() && !filename.empty()) observer = missingObserver_;
        if (fresh) foundObserver = foundObserver_;
    }
    // Called unlocked, so the observers may ask FileUtils themselves.
    if (observer && *observer) (*observer)(filename);
    if (foundObserver && *foundObserver) (*foundObserver)(filename, found.path);
    return found;
}

void FileUtils::setMissingFileObserver(MissingFileObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function removes the observer.
    if (observer) {
        missingObserver_ = std::make_shared<const MissingFileObserver>(std::move(observer));
    } else {
        missingObserver_.reset();
    }
}

void FileUtils::setFoundFileObserver(FoundFileObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (observer) {
        foundObserver_ = std::make_shared<const FoundFileObserver>(std::move(observer));
    } else {
        foundObserver_.reset();
    }
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    return lookup(filename).path;
}

// The factor is worked out from the path and not taken from the lookup, which answers 1 for an
// absolute name whatever folder it lies in. The lock is taken only after lookup returns, since
// lookup locks the mutex itself.
float FileUtils::scaleFactorForFilename(const std::string& filename) const {
    const Found found = lookup(filename);
    if (found.path.empty()) return 1.f;
    std::lock_guard<std::mutex> lock(mutex_);
    return scaleFactorForPathLocked(found.path);
}

float FileUtils::scaleFactorForPath(const std::string& fullPath) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scaleFactorForPathLocked(fullPath);
}

float FileUtils::scaleFactorForPathLocked(const std::string& fullPath) const {
    // The longest matching folder wins, so "res-ko-ipadhd/" is not taken for "res-ko/".
    size_t bestLength = 0;
    float best = 1.f;
    for (const auto& base : resolvedSearchPathsLocked()) {
        for (const auto& entry : resolutionOrder_) {
            if (entry.folder.empty()) continue;
            const std::string prefix = base + entry.folder;
            // For nested folders "hd/" and "hd/ko/" under "/app/", the path "/app/hd/ko/a.png"
            // matches prefixes of 8 and 11 characters, and the second one sets the factor. Of
            // equally long matches the first is kept. A path in no resolution folder keeps 1.
            if (prefix.size() > bestLength && fullPath.compare(0, prefix.size(), prefix) == 0) {
                bestLength = prefix.size();
                best = entry.scaleFactor;
            }
        }
    }
    return best;
}

// Needed when files on disk are moved, deleted or added in a folder searched earlier, since cached
// hits are returned without another stat. Names already reported as missing may then be logged
// again.
void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.clear();
    reportedMissing_.clear();
}

bool FileUtils::isFileExist(const std::string& filename) const {
    if (isAbsolutePath(filename)) return isRegularFile(filename);
    std::lock_guard<std::mutex> lock(mutex_);
    // Asking whether a file exists is not a failure, so a miss is not logged.
    if (filename.empty()) return false;
    if (cache_.count(filename)) return true;
    for (const auto& base : resolvedSearchPathsLocked()) {
        for (const auto& entry : resolutionOrder_) {
            std::string candidate = base + entry.folder + filename;
            if (isRegularFile(candidate)) {
                // Stored without the reported mark that lookupLocked sets, so merely asking about
                // a file does not count as announcing it to the found observer.
                cache_[filename] = Found{std::move(candidate), entry.scaleFactor};
                return true;
            }
        }
    }
    return false;
}

// A relative path is tried under the resource root alone; search paths and resolution folders play
// no part.
bool FileUtils::isDirectoryExist(const std::string& path) const {
    std::string full = path;
    if (!isAbsolutePath(path)) full = getResourceRoot() + path;
    struct stat info;
    return ::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<unsigned char> FileUtils::getFileData(const std::string& filename,
                                                  size_t maxBytes) const {
    const std::string full = fullPathForFilename(filename);
    // An unresolved name gives the same empty data as an empty file, so a caller that must tell
    // them apart has to ask isFileExist.
    if (full.empty()) return {};
    std::vector<unsigned char> data;
    readWholeFile(full, data, kTag, maxBytes);
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename, size_t maxBytes) const {
    const std::vector<unsigned char> data = getFileData(filename, maxBytes);
    // Built from the byte range, so zero bytes inside the file are kept and do not end the string.
    return std::string(data.begin(), data.end());
}

// Answers 0 for a missing file as well as for an empty one.
long FileUtils::getFileSize(const std::string& filename) const {
    const std::string full = fullPathForFilename(filename);
    if (full.empty()) return 0;
    struct stat info;
    if (::stat(full.c_str(), &info) != 0) return 0;
    return static_cast<long>(info.st_size);
}

std::string FileUtils::getWritablePath() const {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The default is worked out on first need and then remembered, so later changes to the
        // environment have no effect until the stored path is emptied.
        if (writablePath_.empty()) writablePath_ = defaultWritablePath();
        path = writablePath_;
    }
    if (path.empty()) {
        ENGINE_LOGE(kTag, "no writable folder: neither XDG_DATA_HOME nor HOME is set");
        return "";
    }
    // Runs on every call and outside the lock, so a folder deleted meanwhile is made again and
    // disk work does not hold up lookups.
    if (!createDirectory(path)) {
        ENGINE_LOGE(kTag, "cannot create the writable folder %s", path.c_str());
        return "";
    }
    return path;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty path makes the next getWritablePath fall back to the default folder.
    writablePath_ = withTrailingSlash(path);
}

bool FileUtils::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // Make each missing parent in turn, as mkdir -p does.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        // Stops at each slash and at the end: "/a/b/" gives "/a", "/a/b" and "/a/b/". Starting at
        // 1 skips the leading slash, which would give an empty part.
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            continue;
        }
        // A failed mkdir is accepted if the path exists by now, as when another process made it
        // between the two calls. The closing check still demands a folder.
        if (::mkdir(part.c_str(), 0755) != 0 && ::stat(part.c_str(), &info) != 0) return false;
    }
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace engine
