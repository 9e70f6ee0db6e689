// Helpers shared by every test suite: capture of log lines and a temporary folder.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace testing_support {

// Collects every log line (all levels) while alive; restores the previous sink and level.
class LogCapture {
public:
    struct Line {
        engine::LogLevel level;
        std::string tag;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Only while no other thread logs; contains, count and texts may be read at any time.
    const std::vector<Line>& lines() const { return lines_; }
    // Whether some line's text contains the fragment.
    bool contains(const std::string& fragment) const;
    size_t count(const std::string& fragment) const;
    std::vector<std::string> texts() const;
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    // Worker threads (downloads, the content server) log while a test reads.
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    engine::LogSink previousSink_;
    engine::LogLevel previousLevel_;
};

// A fresh folder under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing "/".
    const std::string& path() const { return path_; }
    // Writes a file below the folder (creating sub-folders) and answers its full path.
    std::string write(const std::string& relative, const std::string& contents) const;

private:
    std::string path_;
};

// The repository root (tests run there; NUMBAROO_SOURCE_DIR overrides).
std::string sourceDir();

}  // namespace testing_support
