// The one file reader: only regular files within the cap of their kind are read, whether the
// name reaches it through a picture, a scene file, a sheet or a font; devices, pipes and
// folders are refused without reading a byte.
#include "engine/image/FileIO.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/image/Font.h"
#include "engine/image/Image.h"
#include "engine/image/SpriteSheetData.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SceneReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A sparse file of the given size: larger than any cap without using the disk.
std::string sparseFile(const testing_support::TempDir& dir, const std::string& name, size_t size) {
    const std::string path = dir.write(name, "");
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    return path;
}

TEST(FileRead, RegularFilesAreReadWholeUpToTheCap) {
    testing_support::TempDir dir;
    std::vector<uint8_t> bytes{9};
    EXPECT_TRUE(engine::readWholeFile(dir.write("empty", ""), bytes, "test"));
    EXPECT_TRUE(bytes.empty());
    const std::string exact = dir.write("exact", "12345678");
    EXPECT_TRUE(engine::readWholeFile(exact, bytes, "test", 8));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345678");

    testing_support::LogCapture log;
    EXPECT_FALSE(engine::readWholeFile(exact, bytes, "test", 7));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.contains("holds 8 bytes, more than the 7 allowed"));
}

TEST(FileRead, PipesAreRefusedWithoutWaitingForAWriter) {
    testing_support::TempDir dir;
    const std::string fifo = dir.path() + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing_support::LogCapture log;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(engine::readWholeFile(fifo, bytes, "test"));
    EXPECT_TRUE(log.contains("is not a regular file"));
}

// Each kind of file refuses the same bad names, each against its own cap.
TEST(FileRead, EveryKindOfFileRefusesDevicesFoldersMissingAndOversizedFiles) {
    engine::PoolScope pool;
    testing_support::TempDir dir;
    engine::FileUtils::resetInstance();
    struct Kind {
        const char* name;
        size_t cap;
        std::function<bool(const std::string&)> load;  // true when something was made
    };
    const Kind kinds[] = {
        {"picture", engine::kMaxPictureFileBytes,
         [](const std::string& p) { return engine::Image().loadFile(p); }},
        {"scene", engine::kMaxSceneFileBytes,
         [](const std::string& p) {
             return engine::SceneReader::readFile(p, nullptr, engine::Size(10, 10)) != nullptr;
         }},
        {"sheet", engine::kMaxSheetFileBytes,
         [](const std::string& p) {
             engine::SpriteSheetData sheet;
             return engine::parseSpriteSheetFile(p, sheet);
         }},
        {"font", engine::kMaxFontFileBytes,
         [](const std::string& p) { return engine::Font::createFromFile(p) != nullptr; }},
    };
    for (const Kind& kind : kinds) {
        const std::string big = sparseFile(dir, std::string(kind.name) + ".big", kind.cap + 1);
        const struct {
            std::string path;
            const char* logged;
        } cases[] = {
            {"/dev/zero", "\"/dev/zero\" is not a regular file"},
            {dir.path(), "is not a regular file"},
            {dir.path() + "missing", "missing"},
            {big, "more than the"},
        };
        for (const auto& c : cases) {
            testing_support::LogCapture log;
            EXPECT_FALSE(kind.load(c.path)) << kind.name << " " << c.path;
            EXPECT_TRUE(log.contains(c.logged)) << kind.name << " " << c.path << "\n"
                                                << ::testing::PrintToString(log.texts());
        }
    }
    engine::FileUtils::resetInstance();
}

}  // namespace
