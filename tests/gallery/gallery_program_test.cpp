// numbaroo-sim as a program: the gallery over an asset root that lacks one picture of the intro
// cover (the asset audit fails it with the file listed in its output, its report and beside the
// screen on the contact sheet; a walk that fails is shown where it failed; the thumbnails link
// the screenshots), and the kid-safety audit of a run whose app saved a picture elsewhere.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The asset root as symbolic links, leaving out the names in skip (paths below the root).
void mirror(const fs::path& from, const fs::path& to, const std::set<std::string>& skip,
            const std::string& prefix = "") {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = prefix + entry.path().filename().string();
        if (skip.count(name)) continue;
        bool onTheWay = false;
        for (const std::string& s : skip)
            onTheWay = onTheWay || s.rfind(name + "/", 0) == 0;
        if (onTheWay && entry.is_directory()) {
            mirror(entry.path(), to / entry.path().filename(), skip, name + "/");
        } else {
            fs::create_symlink(entry.path(), to / entry.path().filename());
        }
    }
}

TEST(GalleryProgramTest, AMissingPictureFailsTheGalleryWithItsListBesideItsScreen) {
    testing_support::TempDir dir;
    const std::string root = dir.path() + "assets";
    mirror(NUMBAROO_TEST_ASSET_ROOT, root,
           {"intro_cover/img/intro_sun.png", "res-ipadhd/intro_cover/img/intro_sun.png"});
    // A short walk: the movie and the cover, then a scene the cover cannot have reached yet.
    dir.write("walks/10_intro.sim",
              "expect scene IntroCoverScene\nwait 1\nscreenshot intro-movie\nwait 2.5\n"
              "screenshot intro-cover\nexpect scene MainScene\n");
    const std::string out = dir.path() + "gallery";
    const std::string command = "'" + std::string(NUMBAROO_SIM_PROGRAM) + "' --gallery '" + out +
                                "' --matrix small --jobs 5 --walks '" + dir.path() +
                                "walks' --resources '" + root + "' --network none >'" + dir.path() +
                                "output.txt' 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string output = readFile(dir.path() + "output.txt");
    EXPECT_NE(output.find("missing files"), std::string::npos) << output;
    EXPECT_NE(output.find("intro_cover/img/intro_sun.png"), std::string::npos) << output;

    // Every walk of the small matrix lacked it, at the cover.
    const std::string missing = readFile(out + "/missing-assets.txt");
    EXPECT_EQ(missing.rfind("intro_cover/img/intro_sun.png\t", 0), 0u) << missing;
    EXPECT_NE(missing.find("ja-en-google-4x3 (IntroCoverScene)"), std::string::npos) << missing;

    const std::string html = readFile(out + "/index.html");
    EXPECT_NE(html.find("intro_cover/img/intro_sun.png (5 of 5 walks)"), std::string::npos);
    EXPECT_NE(html.find("walk failed: "), std::string::npos);
    EXPECT_NE(html.find("expect scene MainScene"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"walks/ja-en-google-4x3/intro-cover.png\">"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(out + "/walks/ja-en-google-4x3/intro-cover.png"));
    EXPECT_TRUE(fs::is_regular_file(out + "/thumbs/ja-en-google-4x3/intro-cover.jpg"));
    EXPECT_NE(readFile(out + "/summary.txt").find("5 walks (small matrix"), std::string::npos);
    // The unused list names what no walk reached, and the removed file is not in it.
    const std::string unused = readFile(out + "/unused-resources.txt");
    EXPECT_NE(unused.find("kidslock/kidslock_popup.ccbi"), std::string::npos);
    EXPECT_EQ(unused.find("intro_sun"), std::string::npos);
}

// A picture the app saves outside the writable folder is a violation: the render-texture sample
// saves one beside the run's files; the simulator's own screenshot is not the app's.
TEST(GalleryProgramTest, APictureTheAppSavesOutsideTheWritableFolderFailsTheAudit) {
    testing_support::TempDir dir;
    const std::string script =
        dir.write("rt.sim", "app sample-rendertexture\nwait 0.2\nscreenshot shot\n");
    const std::string out = dir.path() + "run";
    const std::string program = "'" + std::string(NUMBAROO_SIM_PROGRAM) + "'";
    ASSERT_EQ(std::system((program + " --script '" + script + "' --out '" + out + "' >'" +
                           dir.path() + "sim.txt' 2>&1")
                              .c_str()),
              0)
        << readFile(dir.path() + "sim.txt");
    const std::string written = readFile(out + "/written-pictures.txt");
    EXPECT_NE(written.find("/rendertexture.rt.png\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("shot.png"), std::string::npos) << written;

    const int raw = std::system(
        (program + " --kid-safety '" + out + "' >'" + dir.path() + "audit.txt' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string audit = readFile(dir.path() + "audit.txt");
    EXPECT_NE(audit.find("photo outside the writable folder and the album: the app saved"),
              std::string::npos)
        << audit;
}

}  // namespace
