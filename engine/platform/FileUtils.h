// Resource file lookup and reading: the resource root, the search-resolution order of language
// and high-resolution folders, search paths, a lookup cache, and the per-user writable folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/image/FileIO.h"

namespace engine {

// One folder of the search-resolution order and the scale of the art it holds: a factor of 2.0
// marks art drawn at twice the design resolution (half as many points as pixels).
struct ResolutionFolder {
    std::string folder;
    float scaleFactor = 1.f;
};

inline bool operator==(const ResolutionFolder& a, const ResolutionFolder& b) {
    return a.folder == b.folder && a.scaleFactor == b.scaleFactor;
}

// One shared instance. Lookups may come from loader threads, so the state sits behind a mutex.
//
// A relative file name is looked up, for each search path in order, in each folder of the
// resolution order in turn: <search path><folder><file name>. Relative search paths are taken
// from the resource root; the resolution order always ends with the root itself ("", 1.0).
class FileUtils {
public:
    static FileUtils* getInstance();
    // Tests: drops every setting and cache, as at process start.
    static void resetInstance();

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    // ---- Where files are looked up ---------------------------------------------------------
    // The folder of the app's resources (set by the platform). Empty means the working folder.
    void setResourceRoot(const std::string& root);
    std::string getResourceRoot() const;

    // Non-empty folder names get a trailing "/"; the root ("", 1.0) is appended after the list.
    void setSearchResolutionsOrder(const std::vector<ResolutionFolder>& order);
    std::vector<ResolutionFolder> getSearchResolutionsOrder() const;

    // Plain search paths, absolute or relative to the resource root; each gets a trailing "/".
    // An empty list means the resource root alone.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    std::vector<std::string> getSearchPaths() const;

    // ---- Lookup ----------------------------------------------------------------------------
    // Absolute paths pass through unchanged. Otherwise the first existing file along the search
    // paths × resolution order; the empty text (and one log line per name) when none exists.
    std::string fullPathForFilename(const std::string& filename) const;
    // The scale factor of the resolution folder a found file lies in; 1.0 outside them.
    float scaleFactorForPath(const std::string& fullPath) const;
    // Lookup and scale factor in one step; factor 1.0 when the file is missing.
    float scaleFactorForFilename(const std::string& filename) const;
    // Forgets cached lookups (files appeared or went away, e.g. after a download).
    void purgeCachedEntries();

    // Told the name of every relative file that was asked for and that no search folder holds,
    // each time it is asked for (not only the first), outside the lock. Tools list what a run
    // lacked with it. None clears it.
    using MissingFileObserver = std::function<void(const std::string& filename)>;
    void setMissingFileObserver(MissingFileObserver observer);
    // Told each relative name and the full path it resolved to when a lookup found it and had
    // not cached it yet (again after the cache is dropped), outside the lock: tools list the
    // resource files a run used with it. None clears it.
    using FoundFileObserver =
        std::function<void(const std::string& filename, const std::string& fullPath)>;
    void setFoundFileObserver(FoundFileObserver observer);

    // ---- Reading ---------------------------------------------------------------------------
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    // The whole file, read through readWholeFile (engine/image/FileIO.h): empty (and a log
    // line) when it is missing, no regular file, larger than maxBytes or unreadable.
    std::vector<unsigned char> getFileData(const std::string& filename,
                                           size_t maxBytes = kMaxReadFileBytes) const;
    std::string getStringFromFile(const std::string& filename,
                                  size_t maxBytes = kMaxReadFileBytes) const;
    // Size in bytes; 0 when missing.
    long getFileSize(const std::string& filename) const;

    // ---- Writable folder -------------------------------------------------------------------
    // A folder per user with a trailing "/": $XDG_DATA_HOME/numbaroo/ or
    // ~/.local/share/numbaroo/ on the desktop, created on first use. Empty when it cannot be
    // made.
    std::string getWritablePath() const;
    // The platform (or a test) decides the folder; a trailing "/" is added.
    void setWritablePath(const std::string& path);

    // Creates the folder and its parents; true when it exists afterwards.
    static bool createDirectory(const std::string& path);
    static bool isAbsolutePath(const std::string& path);

private:
    FileUtils() = default;

    struct Found {
        std::string path;
        float scaleFactor = 1.f;
        // Told to the found-file observer: a file cached by isFileExist is not, until asked for.
        bool reported = false;
    };
    // fresh: set when the file was found and not cached before.
    Found lookupLocked(const std::string& filename, bool* fresh = nullptr) const;
    // lookupLocked under the lock, then the observer on a miss.
    Found lookup(const std::string& filename) const;
    float scaleFactorForPathLocked(const std::string& fullPath) const;
    std::vector<std::string> resolvedSearchPathsLocked() const;

    mutable std::mutex mutex_;
    std::string resourceRoot_;
    std::vector<ResolutionFolder> resolutionOrder_{{"", 1.f}};
    std::vector<std::string> searchPaths_;
    mutable std::string writablePath_;
    mutable std::map<std::string, Found> cache_;
    mutable std::set<std::string> reportedMissing_;
    std::shared_ptr<const MissingFileObserver> missingObserver_;
    std::shared_ptr<const FoundFileObserver> foundObserver_;
};

}  // namespace engine
