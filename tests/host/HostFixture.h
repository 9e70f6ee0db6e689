// A desktop host over a temporary writable folder and a simulated clock, installed as the
// bridge's channel, for the host suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/desktop/DesktopHost.h"
#include "tests/support/TestSupport.h"

namespace host_test {

// 2026-03-01 00:00:00 UTC.
constexpr double kStart = 1772323200.0;

class HostFixture : public ::testing::Test {
protected:
    HostFixture() : clock_(kStart) { config_.writableDir = dir_.path() + "data"; }
    ~HostFixture() override;

    // Makes (or remakes, as a new run of the program over the same folders) the host.
    desktop_host::DesktopHost& start();
    desktop_host::DesktopHost& host() { return *host_; }

    // The lines of a JSONL file below the temporary folder.
    std::vector<std::string> lines(const std::string& relative) const;
    std::string read(const std::string& relative) const;
    // Calls made of "Class.method" in the records.
    size_t callCount(const std::string& name) const;

    testing_support::TempDir dir_;
    desktop_host::SimulatedClock clock_;
    desktop_host::HostConfig config_;
    std::unique_ptr<desktop_host::DesktopHost> host_;
};

}  // namespace host_test
