// FileUtils: the search-resolution order, lookups along it, the cache, reading files and the
// writable folder.
#include "engine/platform/FileUtils.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using engine::FileUtils;
using engine::ResolutionFolder;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::resetInstance();
        files()->setResourceRoot(root_.path());
    }
    void TearDown() override { FileUtils::resetInstance(); }

    FileUtils* files() { return FileUtils::getInstance(); }
    // The high-resolution Korean order that start-up builds.
    void useKoreanHighResolution() {
        files()->setSearchResolutionsOrder(
            {{"res-ko-ipadhd", 2.f}, {"res-ko", 1.f}, {"res-ipadhd", 2.f}});
    }

    testing_support::TempDir root_;
};

TEST_F(FileUtilsTest, ResolutionOrderGetsSlashesAndEndsWithTheRoot) {
    useKoreanHighResolution();
    const std::vector<ResolutionFolder> expected = {
        {"res-ko-ipadhd/", 2.f}, {"res-ko/", 1.f}, {"res-ipadhd/", 2.f}, {"", 1.f}};
    EXPECT_EQ(files()->getSearchResolutionsOrder(), expected);

    // Already-slashed and empty names are kept as they are; the root still comes last.
    files()->setSearchResolutionsOrder({{"res-ja/", 1.f}, {"", 1.f}});
    const std::vector<ResolutionFolder> second = {{"res-ja/", 1.f}, {"", 1.f}, {"", 1.f}};
    EXPECT_EQ(files()->getSearchResolutionsOrder(), second);

    files()->setSearchResolutionsOrder({});
    EXPECT_EQ(files()->getSearchResolutionsOrder(), (std::vector<ResolutionFolder>{{"", 1.f}}));
}

TEST_F(FileUtilsTest, LanguageAndResolutionFoldersWinInOrder) {
    for (const char* folder : {"res-ko-ipadhd/", "res-ko/", "res-ipadhd/", ""})
        root_.write(std::string(folder) + "a.png", "x");
    for (const char* folder : {"res-ko/", "res-ipadhd/", ""})
        root_.write(std::string(folder) + "b.png", "x");
    for (const char* folder : {"res-ipadhd/", ""})
        root_.write(std::string(folder) + "art/c.png", "x");
    root_.write("d.png", "x");
    useKoreanHighResolution();

    struct Case {
        const char* name;
        const char* foundIn;
        float scale;
    };
    const Case cases[] = {
        {"a.png", "res-ko-ipadhd/", 2.f},
        {"b.png", "res-ko/", 1.f},
        {"art/c.png", "res-ipadhd/", 2.f},
        {"d.png", "", 1.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = files()->fullPathForFilename(c.name);
        EXPECT_EQ(full, root_.path() + c.foundIn + c.name);
        EXPECT_FLOAT_EQ(files()->scaleFactorForPath(full), c.scale);
        EXPECT_FLOAT_EQ(files()->scaleFactorForFilename(c.name), c.scale);
    }
}

TEST_F(FileUtilsTest, MissingFileAnswersEmptyAndLogsOnce) {
    testing_support::LogCapture log;
    EXPECT_EQ(files()->fullPathForFilename("nope.png"), "");
    EXPECT_EQ(files()->fullPathForFilename("nope.png"), "");
    EXPECT_FALSE(files()->isFileExist("nope.png"));
    EXPECT_EQ(log.count("nope.png"), 1u);
    EXPECT_TRUE(files()->getFileData("nope.png").empty());
    EXPECT_EQ(files()->getFileSize("nope.png"), 0);
    EXPECT_EQ(files()->fullPathForFilename(""), "");
}

// Every failed request reaches the observer (tools list what a run lacked); a question whether a
// file exists is not a request, and the observer may itself use FileUtils without deadlocking.
TEST_F(FileUtilsTest, MissingFileObserverHearsEveryFailedRequest) {
    root_.write("here.png", "x");
    std::vector<std::string> missed;
    files()->setMissingFileObserver([this, &missed](const std::string& name) {
        missed.push_back(name + (files()->isFileExist("here.png") ? "" : "?"));
    });
    testing_support::LogCapture log;
    files()->getFileData("gone.png");
    files()->fullPathForFilename("gone.png");
    files()->scaleFactorForFilename("sub/other.ccbi");
    files()->fullPathForFilename("here.png");
    files()->isFileExist("asked.png");
    files()->fullPathForFilename(root_.path() + "absent-absolute.png");
    files()->fullPathForFilename("");
    EXPECT_EQ(missed, (std::vector<std::string>{"gone.png", "gone.png", "sub/other.ccbi"}));

    files()->setMissingFileObserver(nullptr);
    files()->fullPathForFilename("gone.png");
    EXPECT_EQ(missed.size(), 3u);
}

// The found-file observer hears each requested name once per cache epoch with the folder that
// won, so a tool can tell which language's or resolution's copy a run used; a file first only
// asked about (isFileExist caches it) still counts once it is requested.
TEST_F(FileUtilsTest, FoundFileObserverHearsEachResolvedNameOncePerCache) {
    root_.write("res-ko/title.png", "k");
    root_.write("title.png", "r");
    root_.write("plain.png", "p");
    files()->setSearchResolutionsOrder({{"res-ko", 1.f}});
    std::vector<std::string> heard;
    files()->setFoundFileObserver([this, &heard](const std::string& name, const std::string& path) {
        heard.push_back(name + "=" + path.substr(files()->getResourceRoot().size()) +
                        (files()->isFileExist("plain.png") ? "" : "?"));
    });
    files()->fullPathForFilename("title.png");
    files()->getFileData("title.png");
    files()->scaleFactorForFilename("plain.png");
    files()->fullPathForFilename("gone.png");
    EXPECT_EQ(heard,
              (std::vector<std::string>{"title.png=res-ko/title.png", "plain.png=plain.png"}));
    files()->purgeCachedEntries();
    files()->fullPathForFilename("title.png");
    EXPECT_EQ(heard.size(), 3u);
    files()->setFoundFileObserver(nullptr);
    files()->purgeCachedEntries();
    files()->fullPathForFilename("title.png");
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(FileUtilsTest, AbsolutePathsPassThrough) {
    const std::string abs = root_.write("x/abs.txt", "abc");
    EXPECT_EQ(files()->fullPathForFilename(abs), abs);
    EXPECT_EQ(files()->getStringFromFile(abs), "abc");
    EXPECT_FALSE(files()->isFileExist(root_.path() + "x/none.txt"));
}

TEST_F(FileUtilsTest, CacheIsClearedWhenTheOrderChanges) {
    root_.write("res-ko/a.png", "ko");
    root_.write("a.png", "root");
    files()->setSearchResolutionsOrder({{"res-ko", 1.f}});
    const std::string ko = files()->fullPathForFilename("a.png");
    EXPECT_EQ(ko, root_.path() + "res-ko/a.png");

    // A cached answer survives the file going away until the cache is purged.
    std::remove(ko.c_str());
    EXPECT_EQ(files()->fullPathForFilename("a.png"), ko);
    files()->purgeCachedEntries();
    EXPECT_EQ(files()->fullPathForFilename("a.png"), root_.path() + "a.png");

    root_.write("res-ja/a.png", "ja");
    files()->setSearchResolutionsOrder({{"res-ja", 1.f}});
    EXPECT_EQ(files()->fullPathForFilename("a.png"), root_.path() + "res-ja/a.png");
}

TEST_F(FileUtilsTest, SearchPathsComeBeforeTheResolutionOrder) {
    testing_support::TempDir downloads;
    downloads.write("song.mp4", "d");
    root_.write("packs/res-ko/song.mp4", "p");
    root_.write("song.mp4", "r");
    files()->setSearchResolutionsOrder({{"res-ko", 1.f}});
    files()->setSearchPaths({"packs", downloads.path()});
    EXPECT_EQ(files()->getSearchPaths(), (std::vector<std::string>{"packs/", downloads.path()}));
    EXPECT_EQ(files()->fullPathForFilename("song.mp4"), root_.path() + "packs/res-ko/song.mp4");

    files()->setSearchPaths({downloads.path(), "packs"});
    EXPECT_EQ(files()->fullPathForFilename("song.mp4"), downloads.path() + "song.mp4");

    // The root is no search path of its own once paths are set; adding it brings it back.
    files()->setSearchPaths({"packs"});
    EXPECT_EQ(files()->fullPathForFilename("song.mp4"), root_.path() + "packs/res-ko/song.mp4");
    files()->setSearchPaths({});
    EXPECT_EQ(files()->fullPathForFilename("song.mp4"), root_.path() + "song.mp4");
}

TEST_F(FileUtilsTest, ReadsWholeFilesAsBytes) {
    const std::string bytes("a\0b\xff\n", 5);
    root_.write("data/blob.bin", bytes);
    const std::vector<unsigned char> data = files()->getFileData("data/blob.bin");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(files()->getStringFromFile("data/blob.bin"), bytes);
    EXPECT_EQ(files()->getFileSize("data/blob.bin"), 5);
    EXPECT_TRUE(files()->isDirectoryExist("data"));
    EXPECT_FALSE(files()->isDirectoryExist("data/blob.bin"));

    // A folder is not a file, even when its name is asked for.
    EXPECT_FALSE(files()->isFileExist("data"));
}

TEST_F(FileUtilsTest, WritablePathIsCreatedWithATrailingSlash) {
    testing_support::TempDir temp;
    files()->setWritablePath(temp.path() + "user/data");
    const std::string path = files()->getWritablePath();
    EXPECT_EQ(path, temp.path() + "user/data/");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // A file in the way makes the folder impossible: the answer is empty, not a wrong path.
    temp.write("blocked", "");
    files()->setWritablePath(temp.path() + "blocked/sub");
    testing_support::LogCapture log;
    EXPECT_EQ(files()->getWritablePath(), "");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(FileUtilsTest, DefaultWritablePathFollowsXdgDataHome) {
    testing_support::TempDir temp;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (temp.path() + "xdg").c_str(), 1);
    EXPECT_EQ(files()->getWritablePath(), temp.path() + "xdg/numbaroo/");
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
