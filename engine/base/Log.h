// One logger for the whole engine and app: tagged lines, a level threshold, a replaceable sink.
// Tests install a sink to capture lines; the default sink writes to stderr.
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Silent = 4 };

using LogSink =
    std::function<void(LogLevel level, const std::string& tag, const std::string& text)>;

// Lines below the threshold are dropped before they are formatted.
void setLogLevel(LogLevel level);
LogLevel logLevel();

// Replaces the sink; an empty function restores the stderr sink. Returns the previous sink.
LogSink setLogSink(LogSink sink);

void logText(LogLevel level, const char* tag, const std::string& text);
void logFormat(LogLevel level, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

const char* logLevelName(LogLevel level);

}  // namespace engine

#define ENGINE_LOGD(tag, ...) ::engine::logFormat(::engine::LogLevel::Debug, tag, __VA_ARGS__)
#define ENGINE_LOGI(tag, ...) ::engine::logFormat(::engine::LogLevel::Info, tag, __VA_ARGS__)
#define ENGINE_LOGW(tag, ...) ::engine::logFormat(::engine::LogLevel::Warn, tag, __VA_ARGS__)
#define ENGINE_LOGE(tag, ...) ::engine::logFormat(::engine::LogLevel::Error, tag, __VA_ARGS__)
