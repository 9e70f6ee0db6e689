// numbaroo-render as a program: scene files drawn at a time of their timeline, the framework
// sample drawn without a warning, and bad input ending with a log line and status 1 or 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "tests/support/TestSupport.h"

namespace {

struct ToolRun {
    int status = -1;     // the exit status; -1 when the program did not exit normally
    std::string output;  // stdout and stderr together
    std::string lastLine() const {
        std::istringstream in(output);
        std::string line, last;
        while (std::getline(in, line)) {
            if (!line.empty()) last = line;
        }
        return last;
    }
};

class RenderToolTest : public ::testing::Test {
protected:
    // Runs the tool from the repository root with the arguments (each quoted).
    ToolRun render(const std::vector<std::string>& args) {
        std::string command = "cd '" + testing_support::sourceDir() + "' && '" +
                              std::string(NUMBAROO_RENDER_TOOL) + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        const std::string log = dir_.path() + "output.txt";
        command += " >'" + log + "' 2>&1";
        ToolRun run;
        const int raw = std::system(command.c_str());
        if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
        std::ifstream in(log);
        run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }
    std::string out(const std::string& name) const { return dir_.path() + name; }

    // The pixel at (x, y) counted from the bottom-left, as the design space does.
    static engine::Color4B at(const engine::Image& image, int x, int y) {
        return image.pixel(x, image.height() - 1 - y);
    }

    testing_support::TempDir dir_;
};

// Whether the line is exactly "draw calls: N, quads: M" (the tool's last line after a picture).
// Checked by hand: libstdc++'s <regex> does not build warning-free under the sanitizers.
bool isFiguresLine(const std::string& line) {
    size_t at = 0;
    auto literal = [&](const char* text) {
        const std::string t(text);
        if (line.compare(at, t.size(), t) != 0) return false;
        at += t.size();
        return true;
    };
    auto number = [&] {
        const size_t start = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            ++at;
        return at > start;
    };
    return literal("draw calls: ") && number() && literal(", quads: ") && number() &&
           at == line.size();
}

const engine::Color4B kWhite(255, 255, 255, 255);
const engine::Color4B kBlack(0, 0, 0, 255);

TEST_F(RenderToolTest, TheTimelineSampleIsDrawnWhereItsTimelinePutsTheBox) {
    // The auto-play timeline moves the 100 x 100 box from (0, 0) to (300, 200) in a second.
    struct Case {
        std::vector<std::string> timing;
        int whiteX, whiteY, blackX, blackY;
    };
    const Case cases[] = {
        {{"--time", "0.5"}, 200, 150, 50, 50},
        {{"--timeline", "move", "--time", "1"}, 350, 250, 200, 150},
        {{}, 50, 50, 200, 150},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--scene", "resources/samples/timeline.ccbi",
                                         "--size",  "400x300",
                                         "--out",   out("timeline.png")};
        args.insert(args.end(), c.timing.begin(), c.timing.end());
        const ToolRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(isFiguresLine(run.lastLine())) << run.lastLine();
        engine::Image image;
        ASSERT_TRUE(image.loadFile(out("timeline.png")));
        ASSERT_EQ(image.width(), 400);
        ASSERT_EQ(image.height(), 300);
        EXPECT_EQ(at(image, c.whiteX, c.whiteY), kWhite) << c.whiteX << "," << c.whiteY;
        EXPECT_EQ(at(image, c.blackX, c.blackY), kBlack) << c.blackX << "," << c.blackY;
    }
}

TEST_F(RenderToolTest, TheFrameworkSampleIsDrawnWithoutAWarning) {
    const ToolRun run = render({"--scene", "resources/samples/framework.ccbi", "--size", "1366x768",
                                "--out", out("framework.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("W/"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("E/"), std::string::npos) << run.output;
    engine::Image image;
    ASSERT_TRUE(image.loadFile(out("framework.png")));
    EXPECT_EQ(at(image, 20, 20), engine::Color4B(0xa5, 0xd8, 0xff, 255));  // the sky
    // The "2" panel's own colour, inside the scroll view and its clip layer.
    EXPECT_EQ(at(image, 100, 350), engine::Color4B(0xff, 0x6b, 0x6b, 255));
}

TEST_F(RenderToolTest, BadInputEndsWithALogLineAndAnErrorStatus) {
    const std::string broken = dir_.write("broken.ccbi", "{\"version\": 1, \"root\": {\"class\"");
    const std::string noRoot = dir_.write("noroot.ccbi", "{\"version\": 1}");
    const std::string unknown = dir_.write("unknown.ccbi", "{\"root\": {\"class\": \"Nope\"}}");
    const std::string empty = dir_.write("empty.ccbi", "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string logged;  // a fragment of the output
    };
    const std::string png = out("never.png");
    const Case cases[] = {
        {{"--scene", broken, "--size", "64x64", "--out", png}, 1, "broken.ccbi"},
        {{"--scene", noRoot, "--size", "64x64", "--out", png}, 1, "noroot.ccbi"},
        {{"--scene", unknown, "--size", "64x64", "--out", png}, 1, "unknown.ccbi"},
        {{"--scene", empty, "--size", "64x64", "--out", png}, 1, "empty.ccbi"},
        {{"--scene", dir_.path() + "missing.ccbi", "--size", "64x64", "--out", png},
         1,
         "missing.ccbi"},
        {{"--scene", dir_.path(), "--size", "64x64", "--out", png}, 1, "no scene file"},
        {{"--scene", "resources/samples/timeline.ccbi", "--timeline", "nope", "--size", "64x64",
          "--out", png},
         1,
         "no timeline \"nope\""},
        {{"--scene", "resources/samples/timeline.ccbi", "--size", "64x64", "--time", "-1", "--out",
          png},
         2,
         "bad time"},
        {{"--scene", "resources/samples/timeline.ccbi", "--size", "64", "--out", png},
         2,
         "bad size"},
        // Numbers past int or the limits are refused, not wrapped into something drawable.
        {{"--sample", "blend", "--size", "4294967396x100", "--out", png}, 2, "bad size"},
        {{"--sample", "blend", "--size", "100x4294967396", "--out", png}, 2, "bad size"},
        {{"--sample", "blend", "--size", "8193x64", "--out", png}, 2, "bad size"},
        {{"--sample", "blend", "--size", "64x64", "--time", "1e400", "--out", png}, 2, "bad time"},
        {{"--sample", "blend", "--size", "64x64", "--time", "2s", "--out", png}, 2, "bad time"},
        {{"--sample", "blend", "--timeline", "move", "--size", "64x64", "--out", png}, 2, "usage"},
        {{"--sample", "blend", "--scene", "x.ccbi", "--size", "64x64", "--out", png}, 2, "usage"},
    };
    for (const Case& c : cases) {
        const ToolRun run = render(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << "\n" << run.output;
        EXPECT_NE(run.output.find(c.logged), std::string::npos) << run.output;
        std::ifstream written(png);
        EXPECT_FALSE(written.good()) << c.args[1];
    }
}

// --screen shows a file as the app would on that screen: a letterboxed 16:9 area on a wider one,
// the language's folder before the shared art, the high-resolution folder on a wide screen.
TEST_F(RenderToolTest, AScreenAndALanguagePickTheAppsDesignAndFolders) {
    auto picture = [&](const std::string& name, engine::Color4B c) {
        std::vector<uint8_t> rgba(16 * 16 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = c.r;
            rgba[i + 1] = c.g;
            rgba[i + 2] = c.b;
            rgba[i + 3] = 255;
        }
        const std::string path = dir_.write(name, "");
        ASSERT_TRUE(engine::Image::fromPixels(16, 16, std::move(rgba), false).savePng(path));
    };
    const engine::Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255), green(0, 255, 0, 255);
    picture("root/tile.png", red);
    picture("root/res-ko/tile.png", blue);
    picture("root/res-ipadhd/tile.png", green);
    const std::string scene = dir_.write(
        "root/screen.ccbi",
        R"({"version": 1, "root": {"id": "root", "contentSize": ["100%", "100%"], "children": [
             {"class": "Sprite", "id": "tile", "file": "tile.png", "anchor": [0, 0],
              "position": [0, 0], "scale": 4}]}})");
    const struct {
        std::vector<std::string> args;
        int x, y;
        engine::Color4B color;
    } cases[] = {
        {{"--screen", "1366x768"}, 20, 20, red},
        {{"--screen", "1366x768", "--language", "ko"}, 20, 20, blue},
        // Wide enough for the double-size art.
        {{"--screen", "1920x1080", "--language", "ja"}, 20, 20, green},
        // 2340 x 1080: a 1920 wide area with 210 pixel bars, the tile at the area's corner.
        {{"--screen", "2340x1080"}, 100, 20, kBlack},
        {{"--screen", "2340x1080"}, 230, 20, green},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--scene", scene,         "--resources", dir_.path() + "root",
                                      "--out",   out("app.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.output;
        engine::Image image;
        ASSERT_TRUE(image.loadFile(out("app.png")));
        const engine::Color4B p = at(image, c.x, c.y);
        EXPECT_EQ(p.r, c.color.r) << c.args[1] << " " << c.args.size();
        EXPECT_EQ(p.g, c.color.g) << c.args[1] << " " << c.args.size();
        EXPECT_EQ(p.b, c.color.b) << c.args[1] << " " << c.args.size();
    }
    // The app's view is for scene files only.
    EXPECT_EQ(render({"--sample", "blend", "--screen", "800x600", "--out", out("x.png")}).status,
              2);
}

}  // namespace
