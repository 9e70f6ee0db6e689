// The logger behind ENGINE_LOG*: formatting, threshold and the sink.
// The sink is swapped under a mutex so worker threads (texture decoding) may log too.
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

// Read by every thread that logs; set by the platform and by tests.
std::atomic<LogLevel>& threshold() {
    static std::atomic<LogLevel> level{LogLevel::Info};
    return level;
}

// Set while this thread is inside the sink: a sink that logs gets stderr instead of itself, so
// it neither deadlocks on the sink's lock nor recurses.
thread_local bool t_inSink = false;

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "D";
        case LogLevel::Info:
            return "I";
        case LogLevel::Warn:
            return "W";
        case LogLevel::Error:
            return "E";
        case LogLevel::Silent:
            return "S";
    }
    return "?";
}

void setLogLevel(LogLevel level) {
    threshold() = level;
}
LogLevel logLevel() {
    return threshold();
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void logText(LogLevel level, const char* tag, const std::string& text) {
    if (level < threshold()) return;
    const std::string tagText = tag ? tag : "";
    if (t_inSink) {
        std::fprintf(stderr, "%s/%s: %s\n", logLevelName(level), tagText.c_str(), text.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (currentSink()) {
        t_inSink = true;
        currentSink()(level, tagText, text);
        t_inSink = false;
    } else {
        std::fprintf(stderr, "%s/%s: %s\n", logLevelName(level), tagText.c_str(), text.c_str());
    }
}

void logFormat(LogLevel level, const char* tag, const char* fmt, ...) {
    if (level < threshold()) return;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    logText(level, tag, text);
}

}  // namespace engine
