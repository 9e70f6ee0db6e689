// numbaroo-sim's runner: the app headless on the desktop host, one simulated clock under
// everything, fixed frames, seeded random numbers, and drawing only when a step looks at pixels.
#pragma once

#include <cstdint>
#include <string>

#include "host/desktop/DesktopHost.h"
#include "tools/sim/Script.h"

namespace sim {

struct Options {
    std::string outDir;
    // A name of launchers().
    std::string app = "numbaroo";
    // The resource root; empty: found the way the desktop program finds it.
    std::string resources;
    uint32_t seed = 1;
    desktop_host::HostConfig config;
};

// The host clock's start when the configuration gives none: a fixed moment, so every run of a
// script sees the same dates (2026-01-01 00:00:00 UTC).
constexpr double kDefaultClockStart = 1767225600.0;
// Seconds per frame.
constexpr double kFrameTime = 1.0 / 60.0;

// Exit codes of the program.
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Runs the script; prints a failure (what was expected, what was there) on stderr and answers
// kPassed or kFailed. Writes missing-assets.txt and the screenshots into options.outDir; the
// host writes host-calls.jsonl and analytics.jsonl there.
int runScript(const Script& script, const Options& options);

}  // namespace sim
