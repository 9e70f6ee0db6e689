// Image files: loading, saving by extension, and the atomic write (no temporary file left
// behind, a failed write leaves the existing file as it was).
#include "engine/image/Image.h"

#include "engine/image/FileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using engine::Image;

namespace {

// Draws cells of 4 x 4 pixels, starting with a lit one at the top left. With alpha set, the unlit
// cells are half transparent; without it, every pixel is opaque.
Image checkerboard(int w, int h, bool alpha) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool on = ((x / 4) + (y / 4)) % 2 == 0;
            const uint8_t a = alpha && !on ? 128 : 255;
            // The colours are premultiplied here because fromPixels takes them that way. An unlit
            // red of 20 at alpha 128 is stored as 10. The sizes used here keep x * 3 and y * 3
            // below 255, so no colour exceeds its alpha and a PNG gives back the same bytes.
            px.insert(px.end(), {uint8_t(on ? 200 * a / 255 : 20 * a / 255),
                                 uint8_t(x * 3 * a / 255), uint8_t(y * 3 * a / 255), a});
        }
    }
    return Image::fromPixels(w, h, px, alpha);
}

// Lists every entry, so a leftover temporary file would show up. A directory is read in no fixed
// order, hence the sort before names are compared.
std::vector<std::string> listFolder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns an empty string when the file cannot be opened.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ImageFile, SavesByExtensionAndLoadsBack) {
    testing_support::TempDir dir;
    const Image img = checkerboard(24, 16, true);
    ASSERT_TRUE(img.saveToFile(dir.path() + "a.png"));
    // The upper-case extension has to be accepted just like the lower-case ones.
    ASSERT_TRUE(img.saveToFile(dir.path() + "b.JPG"));
    ASSERT_TRUE(img.saveToFile(dir.path() + "c.jpeg"));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a.png", "b.JPG", "c.jpeg"}));

    Image png;
    ASSERT_TRUE(png.loadFile(dir.path() + "a.png"));
    EXPECT_EQ(png.data(), img.data());
    Image jpeg;
    ASSERT_TRUE(jpeg.loadFile(dir.path() + "b.JPG"));
    EXPECT_EQ(jpeg.width(), 24);
    EXPECT_FALSE(jpeg.hasAlpha());

    testing_support::LogCapture log;
    EXPECT_FALSE(img.saveToFile(dir.path() + "d.bmp"));
    EXPECT_FALSE(img.saveToFile(dir.path() + "noextension"));
    EXPECT_TRUE(log.contains("unknown extension"));
    EXPECT_FALSE(Image().saveToFile(dir.path() + "e.png"));
    EXPECT_TRUE(log.contains("empty image"));
    // Still the three files from above: none of the refused saves created one.
    EXPECT_EQ(listFolder(dir.path()).size(), 3u);

    // Starts as a full picture, so that empty() shows the failed load cleared it.
    Image missing = img;
    EXPECT_FALSE(missing.loadFile(dir.path() + "nothing.png"));
    EXPECT_TRUE(missing.empty());
    EXPECT_TRUE(log.contains("cannot open"));
}

TEST(ImageFile, OverwritesInPlaceWithoutLeavingTemporaries) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "thumb_1.jpg";
    ASSERT_TRUE(checkerboard(8, 8, false).saveJpeg(path));
    // The second picture has another size, so the width read back tells which of the two is on
    // disk.
    ASSERT_TRUE(checkerboard(40, 30, false).saveJpeg(path, 50));
    Image back;
    ASSERT_TRUE(back.loadFile(path));
    EXPECT_EQ(back.width(), 40);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"thumb_1.jpg"});
}

// The write observer hears each picture once it is in place, from every way of saving, and
// nothing of a save that failed.
TEST(ImageFile, TheWriteObserverHearsEverySavedPicture) {
    testing_support::TempDir dir;
    std::vector<std::string> heard;
    // The observer is set for the whole process and refers to the local variables dir and heard,
    // so it has to be taken away again before they go out of scope.
    engine::setImageWriteObserver([&](const std::string& path) {
        // The temporary folder is cut off to leave a plain name. A question mark is added if the
        // file is not in place when the observer is called, and the comparison below would then
        // fail.
        heard.push_back(path.substr(dir.path().size()) +
                        (std::filesystem::is_regular_file(path) ? "" : "?"));
    });
    testing_support::LogCapture log;
    EXPECT_TRUE(checkerboard(4, 4, false).savePng(dir.path() + "a.png"));
    EXPECT_TRUE(checkerboard(4, 4, false).saveToFile(dir.path() + "b.jpeg"));
    EXPECT_FALSE(checkerboard(4, 4, false).savePng(dir.path() + "no/such/folder/c.png"));
    EXPECT_FALSE(checkerboard(4, 4, false).saveToFile(dir.path() + "d.gif"));
    engine::setImageWriteObserver(nullptr);
    // Saved after the observer was removed, so e.jpg must not appear in the list.
    EXPECT_TRUE(checkerboard(4, 4, false).saveJpeg(dir.path() + "e.jpg"));
    EXPECT_EQ(heard, (std::vector<std::string>{"a.png", "b.jpeg"}));
}

TEST(ImageFile, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "merged_photo_file.jpg";
    { std::ofstream(path) << "old picture"; }

    // A file-size limit makes the write itself fail, even for root. The signal it raises is
    // ignored so the write reports EFBIG instead.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights. 64 bytes is less than the JPEG needs, so the write cannot finish.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool saved;
    {
        testing_support::LogCapture log;
        saved = checkerboard(64, 64, false).saveJpeg(path);
        // The limit and the signal handler apply to the whole process, so both are restored before
        // anything is checked or written elsewhere.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_TRUE(log.contains("cannot write"));
    }
    EXPECT_FALSE(saved);
    // The old text survives because the new picture was not written over it directly.
    EXPECT_EQ(readText(path), "old picture");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"merged_photo_file.jpg"});

    // A folder that does not exist: nothing is created anywhere.
    testing_support::LogCapture log;
    EXPECT_FALSE(checkerboard(4, 4, false).savePng(dir.path() + "no/such/folder/x.png"));
    EXPECT_TRUE(log.contains("cannot write"));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"merged_photo_file.jpg"});
}
