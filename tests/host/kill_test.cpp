// The properties file under a kill: a child process writing in a loop is killed with SIGKILL at
// several moments; each time the file must parse and hold one complete state.
#include <gtest/gtest.h>

#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/desktop/DesktopHost.h"
#include "tests/support/TestSupport.h"

namespace host_test {
namespace {

using bridge::HostValue;

// Large enough that a write takes several system calls.
std::string blob(int i) {
    return std::string(64 * 1024 + i % 977, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

// The child: continues from the state it finds, one step per iteration: "n" first, then the
// blob of n, so every complete state has blob(n) or blob(n - 1) (or no blob before the first).
[[noreturn]] void writeForever(const std::string& dir) {
    desktop_host::HostConfig config;
    config.writableDir = dir;
    desktop_host::SimulatedClock clock(0);
    desktop_host::DesktopHost host(config, &clock);
    auto n = host.property("n");
    // A run killed between the two writes left the step half done: finish it first.
    if (n) host.setProperty("blob", HostValue::ofText(blob(n->asInt())));
    for (int i = n ? n->asInt() + 1 : 1;; ++i) {
        host.setProperty("n", HostValue::ofInt(i));
        host.setProperty("blob", HostValue::ofText(blob(i)));
    }
}

TEST(PropertiesKillTest, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    const std::string file = dir.path() + "properties.json";
    int lastN = 0;
    bool hadBlob = false;
    // Moments after the first write, in microseconds.
    for (int delay : {0, 150, 700, 1900, 4300, 9100, 15000, 27000}) {
        SCOPED_TRACE(delay);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) writeForever(dir.path());
        // Let it write at least once beyond the state it started from.
        for (int wait = 0; wait < 2000; ++wait) {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            Json::Value root;
            std::string errors;
            std::istringstream parse(text.str());
            if (Json::parseFromStream(Json::CharReaderBuilder(), parse, &root, &errors) &&
                root["properties"]["n"]["value"].asInt() > lastN) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // What a new run reads.
        desktop_host::HostConfig config;
        config.writableDir = dir.path();
        desktop_host::SimulatedClock clock(0);
        desktop_host::DesktopHost host(config, &clock);
        auto n = host.property("n");
        ASSERT_TRUE(n.has_value()) << "the state was lost";
        ASSERT_GT(n->asInt(), lastN);
        auto b = host.property("blob");
        // Only a run killed before its first blob leaves none.
        ASSERT_TRUE(b.has_value() || !hadBlob) << "the blob was lost";
        if (b) {
            EXPECT_TRUE(b->text() == blob(n->asInt()) || b->text() == blob(n->asInt() - 1))
                << "blob of another state than n = " << n->asInt();
        }
        EXPECT_FALSE(quiet.contains("broken"));
        lastN = n->asInt();
        hadBlob = b.has_value();
    }
}

}  // namespace
}  // namespace host_test
