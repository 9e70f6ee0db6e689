// The desktop program without a display: run from another folder with a relative output
// folder, it still finds its resources and writes every screen and the scripted visit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/image/Image.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DesktopProgramTest, HeadlessItWritesEveryScreenAndTheScriptedVisit) {
    testing_support::TempDir dir;
    // The cd makes the relative folder shots and output.txt land in the temporary folder, and the
    // && keeps the program from running when the cd fails. env -u takes both display variables out
    // of the program's environment, and 2>&1 sends its errors to output.txt too.
    const std::string command = "cd '" + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                std::string(NUMBAROO_DESKTOP_PROGRAM) +
                                "' --out shots >output.txt 2>&1";
    const int raw = std::system(command.c_str());
    // std::system gives a wait status, not an exit code: -1 means no child was made, and
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);

    struct Shot {
        const char* name;
        int width, height;
    };
    const Shot shots[] = {
        {"blend", 1024, 576},
        {"stencil", 1024, 576},
        {"rendertexture", 1024, 576},
        {"label", 1024, 576},
        {"sprites", 1024, 576},
        {"framework-1-screen", 1366, 768},
        {"framework-2-drag", 1366, 768},
        {"framework-3-bounce", 1366, 768},
        {"framework-4-tap", 1366, 768},
        {"framework-5-popup", 1366, 768},
    };
    for (const Shot& shot : shots) {
        engine::Image image;
        ASSERT_TRUE(image.loadFile(dir.path() + "shots/" + shot.name + ".png")) << shot.name;
        EXPECT_EQ(image.width(), shot.width) << shot.name;
        EXPECT_EQ(image.height(), shot.height) << shot.name;
    }
    // Each screen reports what the texture cache holds while it shows.
    std::ifstream in(dir.path() + "output.txt");
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // Six names for ten pictures: the five framework shots share one report name.
    for (const char* screen :
         {"blend", "stencil", "rendertexture", "label", "sprites", "framework"})
        EXPECT_NE(output.find(std::string(screen) + ": texture cache "), std::string::npos)
            << screen << "\n"
            << output;
    // The popup dims the screen behind it.
    engine::Image before, after;
    ASSERT_TRUE(before.loadFile(dir.path() + "shots/framework-1-screen.png"));
    ASSERT_TRUE(after.loadFile(dir.path() + "shots/framework-5-popup.png"));
    // Strictly less, so the pixel near the corner must have some blue in the first picture: 0
    // cannot get darker.
    EXPECT_LT(after.pixel(10, 10).b, before.pixel(10, 10).b);
}

}  // namespace

namespace {

TEST(DesktopProgramTest, ABadHostFlagIsRefusedWithItsReason) {
    testing_support::TempDir dir;
    const std::string command = "cd '" + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                std::string(NUMBAROO_DESKTOP_PROGRAM) +
                                "' --screen 0x768 --out shots >output.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    std::FILE* f = std::fopen((dir.path() + "output.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096] = {};
    // fread takes at most 4095 bytes and its count is the index of the terminator, so 100 bytes
    // read put it at buf[100] and none leave an empty string.
    buf[std::fread(buf, 1, sizeof buf - 1, f)] = '\0';
    std::fclose(f);
    const std::string output = buf;
    EXPECT_NE(output.find("--screen"), std::string::npos) << output;
    // The command passes no --writable, so this text comes from the program's own message.
    EXPECT_NE(output.find("--writable DIR"), std::string::npos) << output;
}

}  // namespace
