// numbaroo-sim as a program: a failed expectation ends the run with status 1 and a line that
// says what was expected and what was there; a bad script ends with status 2 before anything
// runs; the same script gives the same files twice; missing files are listed with the scene
// that asked for them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct SimRun {
    int status = -1;
    std::string output;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimProgramTest : public ::testing::Test {
protected:
    // Runs numbaroo-sim from the repository root on a script file, on the framework sample
    // screen unless the script says otherwise; extra arguments are quoted.
    SimRun run(const std::string& script, const std::string& out,
               const std::vector<std::string>& extra = {}) {
        std::string command = "cd '" + testing_support::sourceDir() + "' && '" +
                              std::string(NUMBAROO_SIM_PROGRAM) + "' --script '" + script +
                              "' --out '" + out + "' --app framework-sample";
        for (const std::string& a : extra)
            command += " '" + a + "'";
        const std::string log = dir_.path() + "output.txt";
        const int raw = std::system((command + " >'" + log + "' 2>&1").c_str());
        SimRun result;
        if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
        result.output = readFile(log);
        return result;
    }
    SimRun runText(const std::string& text, const std::vector<std::string>& extra = {}) {
        return run(dir_.write("case.sim", text), dir_.path() + "out", extra);
    }

    testing_support::TempDir dir_;
};

TEST_F(SimProgramTest, AFailedExpectationSaysWhatWasExpectedAndWhatWasThere) {
    const struct {
        const char* script;
        const char* fragments[2];
    } cases[] = {
        {"wait 0.1\nexpect scene MainScene\n",
         {"case.sim:2: FAILED: expect scene MainScene",
          "expected the running scene MainScene, found FrameworkSampleScene"}},
        {"message hello there\nexpect call MoxGameWebLog.sendLog movie_*\n",
         {"expected the host call MoxGameWebLog.sendLog(movie_*, ...)",
          "callback HostClientProxy.nativeSendMessageToClient(\"hello\", \"there\")"}},
        {"expect popup FrameworkSamplePopup\n",
         {"expected the popup FrameworkSamplePopup", "found none"}},
        {"tap click:nothing\n", {"case.sim:1: FAILED", "has 0 such node(s)"}},
        {"expect node stag:scroll hidden\n",
         {"expected stag:\"scroll\" hidden, it is shown in FrameworkSampleScene", ""}},
        {"tap 2000,100\n", {"is off the 1366 x 768 screen", ""}},
        {"back\nexpect ended\ntap 10,10\n", {"case.sim:3: FAILED", "the app has ended"}},
        {"answer box 0\n", {"no box is open", ""}},
        {"expect property volume 3\n", {"expected the property volume = 3, found no value", ""}},
        {"expect text \"Saved*\"\n", {"expected the host to show \"Saved*\"", "shown: nothing"}},
        {"wait 1\nhost screen 100x100\n", {"case.sim:2: FAILED", "put the line above"}},
    };
    for (const auto& c : cases) {
        const SimRun r = runText(c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.output;
        for (const char* fragment : c.fragments) {
            EXPECT_NE(r.output.find(fragment), std::string::npos)
                << c.script << "\nmissing: " << fragment << "\nin:\n"
                << r.output;
        }
    }
}

TEST_F(SimProgramTest, ABadScriptOrCommandLineStopsBeforeTheAppStarts) {
    SimRun r = runText("tap 10,10\nfling 1,1 too 2,2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("case.sim:2: expected \"to\" between the two points"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "out/host-calls.jsonl"));

    r = runText("wait 1\n", {"--seed", "99999999999"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--seed takes"), std::string::npos) << r.output;
    r = runText("wait 1\n", {"--app", "no-such-app"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("no app \"no-such-app\""), std::string::npos) << r.output;
}

// The whole point of the simulated clock and the seeds: a fling, glide, tap and popup come out
// the same to the byte on every run.
TEST_F(SimProgramTest, TheSameScriptGivesTheSameFilesTwice) {
    const std::string script = dir_.write("same.sim", R"(
fling stag:scroll to stag:scroll+0,400
wait 0.2
screenshot gliding
tap click:popup
wait 0.3
screenshot popup
message hello
background 2
message again
)");
    // A resource root relative to the working folder works as well as a found one.
    const SimRun first = run(script, dir_.path() + "one", {"--resources", "resources"});
    const SimRun second = run(script, dir_.path() + "two");
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    for (const char* file : {"host-calls.jsonl", "analytics.jsonl", "missing-assets.txt",
                             "gliding.png", "popup.png"}) {
        const std::string a = readFile(dir_.path() + "one/" + file);
        EXPECT_EQ(a, readFile(dir_.path() + "two/" + file)) << file;
        if (std::string(file) == "host-calls.jsonl") {
            EXPECT_NE(a.find("again"), std::string::npos);
        }
    }
    // A second run into the same folder starts over rather than adding to the first.
    const SimRun again = run(script, dir_.path() + "one");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(readFile(dir_.path() + "one/host-calls.jsonl"),
              readFile(dir_.path() + "two/host-calls.jsonl"));
}

TEST_F(SimProgramTest, MissingFilesAreListedWithTheSceneThatAskedForThem) {
    // A resource root without the popup's file: the screen asks for it when the button is tapped.
    namespace fs = std::filesystem;
    const std::string resources = dir_.path() + "resources";
    fs::create_directories(resources + "/samples");
    for (const char* file : {"framework.ccbi", "framework_panels.ccbi"}) {
        fs::copy_file(testing_support::sourceDir() + "/resources/samples/" + file,
                      resources + "/samples/" + file);
    }
    const SimRun r = runText("tap click:popup\nwait 0.2\n", {"--resources", resources});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string missing = readFile(dir_.path() + "out/missing-assets.txt");
    EXPECT_EQ(missing, "samples/framework_popup.ccbi\tFrameworkSampleScene\n");
}

TEST_F(SimProgramTest, ARelativeRunFolderStillGivesTheAppAnAbsoluteWritableFolder) {
    // The engine looks relative names up below the resource root, so a relative writable folder
    // would lose the camera's photo; the host's paths must be absolute as on a device.
    const std::string script = dir_.write("camera.sim",
                                          "app host-sample\n"
                                          "host album-result 0\n"
                                          "tap stag:camera\n"
                                          "tap stag:capture\n"
                                          "wait 0.5\n"
                                          "expect call CameraProxy.registerToPhotoAlbum "
                                          "\"/*/relative/writable/camera/photo_0001.jpg\"\n");
    const std::string command = "cd '" + dir_.path() + "' && '" +
                                std::string(NUMBAROO_SIM_PROGRAM) + "' --script '" + script +
                                "' --out relative >'" + dir_.path() + "output.txt' 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << readFile(dir_.path() + "output.txt");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "relative/writable/camera/photo_0001.jpg"));
}

}  // namespace
