// The patcher's side of content: calcMD5 over files, and a patch run that fetches the app's
// patch list into the patch folder before it completes.
#include <cstdio>

#include "Classes/bridge/MoxGamePatcher.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/Md5.h"
#include "tests/host/ContentFixture.h"

namespace host_test {
namespace {

// The first test compares calcMD5 with known digests and with the system's own tool. The second
// runs the patcher against the fixture's server: the handler hands over a list of URLs, the host
// fetches them into the patch folder and reports progress, and then completion follows. A second
// run over the same folder shows that files already fetched are not asked for again.
class PatcherDigestTest : public HostFixture {};

TEST_F(PatcherDigestTest, CalcMd5AnswersTheFilesDigestOrTheEmptyText) {
    start();
    auto* patcher = MoxGamePatcher::sharedInstance();
    // The empty file has a digest of its own, which keeps it apart from a file that cannot be
    // read, answered with an empty text.
    const struct {
        const char* contents;
        const char* digest;
    } known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    // The same file name is rewritten each round, so a digest remembered by path would fail here.
    for (const auto& k : known)
        EXPECT_EQ(patcher->calcMD5(dir_.write("known.bin", k.contents)), k.digest);

    // Several read blocks and a ragged end, against the system's md5sum.
    const std::string big = dir_.write("big.bin", patternBytes(3 * 1024 * 1024 + 17, 2));
    std::string expected;
    // The quotes keep a path with spaces in one piece for the shell.
    if (FILE* p = ::popen(("md5sum '" + big + "'").c_str(), "r")) {
        char line[128] = {};
        // md5sum prints the 32 hex digits first and the file name after them.
        if (std::fgets(line, sizeof line, p)) expected.assign(line, 32);
        ::pclose(p);
    }
    // If the tool is not installed the text stays empty, and the test stops here instead of
    // comparing with nothing.
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(patcher->calcMD5(big), expected);

    // A missing file, a folder and an empty path all count as unreadable.
    for (const std::string& unreadable : {dir_.path() + "none.bin", dir_.path(), std::string()})
        EXPECT_EQ(patcher->calcMD5(unreadable), "") << unreadable;
}

// Gives the same list at every check and notes the steps, with progress cut to a whole percentage.
// Like the singleton's other handlers, it registers and removes itself.
struct ListPatcher : MoxGamePatcherHandler {
    explicit ListPatcher(std::string answer) : list(std::move(answer)) {
        MoxGamePatcher::sharedInstance()->setHandlerImpl(this);
    }
    ~ListPatcher() override { MoxGamePatcher::sharedInstance()->removeHandler(this); }
    std::string onMoxPatcherCheckToBeUpdatedFile(const std::string&) override {
        steps.push_back("check");
        return list;
    }
    void onMoxPatcherEventPopupClosed(bool) override {}
    void onMoxPatcherPatchComplete() override { steps.push_back("complete"); }
    void onMoxPatcherDownloadStatus(float percent) override {
        steps.push_back(std::to_string(static_cast<int>(percent)));
    }
    void onMoxPatcherFirstTimeAppInstall() override {}
    // Looks at the last step, so steps must be emptied before waiting for another run.
    bool complete() const { return !steps.empty() && steps.back() == "complete"; }

    std::string list;
    std::vector<std::string> steps;
};

class PatcherFetchAsyncTest : public ContentFixture {};

TEST_F(PatcherFetchAsyncTest, ARunFetchesTheListedFilesBeforeItCompletes) {
    serve("catalogue.json", "{\"config\":[]}");
    serve("art/bg.png", "background");
    const std::string bg = originUrl("art/bg.png");
    const std::string missing = originUrl("art/missing.png");
    start();
    // Of the four entries two count: the string is skipped, and the repeated URL is one file. That
    // gives progress in halves, 50 and then 100. The size of 10 is the length of "background".
    ListPatcher patcher("[{\"url\": \"" + bg + "\", \"size\": 10}, {\"url\": \"" + missing +
                        "\"}, \"not an object\", {\"url\": \"" + bg + "\"}]");
    auto* p = MoxGamePatcher::sharedInstance();
    p->initPatcher("1234", "com.numbaroo");
    ASSERT_TRUE(runUntil([&] { return patcher.complete(); }));
    // The file the server does not have still counts towards progress, and its failure does not
    // keep the run from completing.
    EXPECT_EQ(patcher.steps, (std::vector<std::string>{"check", "50", "100", "complete"}));
    EXPECT_EQ(p->getListConfig(), "{\"config\":[]}") << "the content folder's catalogue";
    ASSERT_TRUE(p->isPatchFileExist(bg));
    std::string fetched;
    ASSERT_TRUE(desktop_host::readWholeFile(p->getPatchFilePath(bg), &fetched));
    EXPECT_EQ(fetched, "background");
    EXPECT_EQ(p->getPatchFilePath(missing), "");
    EXPECT_FALSE(p->isPatchFileExist(missing));

    // A later run fetches only what is not there yet.
    patcher.steps.clear();
    // The steps were emptied first, or the old "complete" would end the wait below at once.
    const size_t served = server().requests().size();
    p->initPatcher("1234", "com.numbaroo");
    ASSERT_TRUE(runUntil([&] { return patcher.complete(); }));
    // One file is left to fetch, the missing one, so progress goes straight to 100.
    EXPECT_EQ(patcher.steps, (std::vector<std::string>{"check", "100", "complete"}));
    // Exactly one more request: the stored file is not asked for, and the failing one is tried
    // once.
    ASSERT_EQ(server().requests().size(), served + 1);
    EXPECT_EQ(server().requests().back().path, "/art/missing.png");
}

}  // namespace
}  // namespace host_test
