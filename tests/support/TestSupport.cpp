// Log capture and temporary folders for the tests.
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace testing_support {

LogCapture::LogCapture() : previousLevel_(engine::logLevel()) {
    engine::setLogLevel(engine::LogLevel::Debug);
    // The sink keeps a pointer to this object, so the one it replaces is saved for the destructor
    // to put back.
    previousSink_ = engine::setLogSink(
        [this](engine::LogLevel level, const std::string& tag, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({level, tag, text});
        });
}

LogCapture::~LogCapture() {
    // Taken out here, before mutex_ and lines_ are destroyed, because the installed sink writes to
    // both.
    engine::setLogSink(previousSink_);
    engine::setLogLevel(previousLevel_);
}

bool LogCapture::contains(const std::string& fragment) const {
    // Takes no lock itself: count locks mutex_, and a std::mutex must not be locked twice by one
    // thread.
    return count(fragment) > 0;
}

size_t LogCapture::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& line : lines_) {
        // Counts lines, not occurrences: a line that holds the fragment twice adds one, and an
        // empty fragment matches every line.
        if (line.text.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

std::vector<std::string> LogCapture::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_)
        out.push_back(line.text);
    return out;
}

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("numbaroo-test-" + std::to_string(rd()));
        std::error_code ec;
        // False both for a name already taken and for an error; either way the next random number
        // is tried.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate.string() + "/";
            return;
        }
    }
    // After 100 failed tries the process ends, so no test gets a TempDir with an empty path_.
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload puts a failure into ec, which is ignored, instead of throwing from a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    namespace fs = std::filesystem;
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full.string();
}

std::string sourceDir() {
    if (const char* env = std::getenv("NUMBAROO_SOURCE_DIR")) return env;
    return std::filesystem::current_path().string();
}

}  // namespace testing_support
