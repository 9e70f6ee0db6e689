// The gallery's matrix and reports: the pairwise cover covers every pair (and the gallery's is
// as small as two-way coverage of its factors allows), the small matrix every value; a walk is
// its variant's host lines and the fragments in name order; the contact sheet links each
// thumbnail to its full picture and lists what a screen lacked beside it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/sim/GalleryPlan.h"
#include "tools/sim/Pairwise.h"

namespace {

TEST(PairwiseTest, CoversEveryPairOfAnyFactors) {
    // The sizes include factors with a single value, which add no choice but still form pairs that
    // a row must cover.
    const std::vector<std::vector<int>> cases = {{2, 2},    {2, 2, 2}, {4, 5, 3},      {3, 3, 3, 3},
                                                 {1, 6, 2}, {5, 1},    {2, 3, 4, 5, 2}};
    for (const auto& sizes : cases) {
        const std::vector<sim::CoverRow> rows = sim::pairwiseCover(sizes);
        EXPECT_TRUE(sim::uncoveredPairs(rows, sizes).empty()) << rows.size() << " rows";
        // Far fewer rows than every combination once there are many.
        size_t all = 1;
        for (int s : sizes)
            all *= size_t(s);
        EXPECT_LE(rows.size(), all);
        // For sizes {4, 5, 3} there are 60 combinations, so the cover must have fewer than 30
        // rows. Small products such as 2 x 2 are exempt, because there the cover may need every
        // combination.
        if (all >= 24) {
            EXPECT_LT(rows.size(), all / 2);
        }
        EXPECT_EQ(sim::pairwiseCover(sizes), rows) << "the same every run";
    }
    // With no factors, or with one that has no values, no row can be built. A single factor has no
    // pairs, yet each of its values still gets a row.
    EXPECT_TRUE(sim::pairwiseCover({}).empty());
    EXPECT_TRUE(sim::pairwiseCover({3, 0}).empty());
    EXPECT_EQ(sim::pairwiseCover({3}).size(), 3u);
}

TEST(PairwiseTest, AMissingRowLeavesItsPairsUncovered) {
    std::vector<sim::CoverRow> rows = sim::pairwiseCover({2, 2});
    // Two factors of two values have four pairs and each row covers exactly one, so dropping a row
    // must leave exactly one pair uncovered.
    ASSERT_EQ(rows.size(), 4u);
    rows.pop_back();
    const auto missing = sim::uncoveredPairs(rows, {2, 2});
    ASSERT_EQ(missing.size(), 1u);
    // Out-of-range rows count for nothing.
    EXPECT_EQ(sim::uncoveredPairs({{0, 5}, {7, 0}}, {2, 2}).size(), 4u);
}

TEST(GalleryPlanTest, TheFullMatrixIsAMinimalPairwiseCoverAndTheSmallOneUsesEveryValue) {
    std::vector<int> sizes;
    for (const sim::Factor& f : sim::galleryFactors())
        sizes.push_back(int(f.values.size()));
    // The walk counts checked below follow from these sizes, so adding a value to a factor means
    // working them out again.
    ASSERT_EQ(sizes, (std::vector<int>{4, 4, 5, 3}));

    const std::vector<sim::Walk> full = sim::planWalks(sim::Matrix::Full);
    std::vector<sim::CoverRow> rows;
    std::set<std::string> ids;
    for (const sim::Walk& w : full) {
        rows.push_back(w.row);
        ids.insert(w.id);
    }
    EXPECT_TRUE(sim::uncoveredPairs(rows, sizes).empty());
    // Every language with every edition needs 4 x 5 walks at least.
    EXPECT_EQ(full.size(), 20u);
    EXPECT_EQ(ids.size(), full.size()) << "walk ids name distinct folders";

    const std::vector<sim::Walk> small = sim::planWalks(sim::Matrix::Small);
    // The largest factor has five values and a walk carries one value of each factor, so five is
    // the fewest walks that can show them all.
    EXPECT_EQ(small.size(), 5u);
    for (size_t f = 0; f < sizes.size(); ++f) {
        std::set<int> seen;
        for (const sim::Walk& w : small)
            seen.insert(w.row[f]);
        EXPECT_EQ(seen.size(), size_t(sizes[f])) << sim::galleryFactors()[f].id;
    }
}

TEST(GalleryPlanTest, AWalkIsItsHostLinesThenTheFragmentsInNameOrder) {
    testing_support::TempDir dir;
    // The files are written out of name order, and the intro has no final newline. The searches
    // below therefore show that loading sorts the fragments and that composing ends each step's
    // line.
    dir.write("walks/20_menu.sim", "screenshot menu\n");
    dir.write("walks/10_intro.sim", "screenshot intro");
    dir.write("walks/notes.txt", "not a fragment");
    std::vector<sim::Fragment> fragments;
    std::string error;
    ASSERT_TRUE(sim::loadFragments(dir.path() + "walks", &fragments, &error)) << error;
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0].name, "10_intro.sim");

    const sim::Walk walk = sim::planWalks(sim::Matrix::Full)[0];
    const std::string script = sim::composeWalk(walk, fragments);
    const size_t language = script.find("host language ");
    const size_t publish = script.find("host setting publishstore=");
    const size_t screen = script.find("host screen ");
    const size_t intro = script.find("screenshot intro\n");
    const size_t menu = script.find("screenshot menu\n");
    ASSERT_NE(language, std::string::npos);
    ASSERT_NE(publish, std::string::npos);
    ASSERT_NE(screen, std::string::npos);
    ASSERT_NE(intro, std::string::npos);
    ASSERT_NE(menu, std::string::npos);
    // The order of the host lines among themselves is left open; what matters is that the last of
    // them comes before the first fragment's step.
    EXPECT_LT(std::max({language, publish, screen}), intro);
    EXPECT_LT(intro, menu);

    EXPECT_FALSE(sim::loadFragments(dir.path() + "none", &fragments, &error));
    dir.write("empty/readme.txt", "");
    // A folder that exists but holds no fragment is an error too, just like a missing folder, so a
    // wrong path cannot pass as an empty walk.
    EXPECT_FALSE(sim::loadFragments(dir.path() + "empty", &fragments, &error));
    EXPECT_NE(error.find("no .sim"), std::string::npos);
}

TEST(GalleryPlanTest, GuardsKeepAStepOrTheRestOfAFragmentOnlyInTheirVariants) {
    testing_support::TempDir dir;
    // A guard in front of a step on the same line governs that step alone, so "screenshot after"
    // stays in every variant.
    dir.write("walks/60_share.sim",
              "screenshot share-menu\n"
              "[edition!=playden] tap stag:more1Btn\n"
              "[shape=4x3|19x9] screenshot narrow-or-wide\n"
              "screenshot after\n");
    // A guard alone on its line governs the rest of the fragment. The shape guard further down
    // adds to it, so "screenshot wide" needs both to hold.
    dir.write("walks/70_more.sim",
              "screenshot before\n[edition!=playden]\ntap stag:btnMoreapps\n"
              "[shape=16x9] screenshot wide\n");
    std::vector<sim::Fragment> fragments;
    std::string error;
    ASSERT_TRUE(sim::loadFragments(dir.path() + "walks", &fragments, &error)) << error;
    // The step must fill a whole line. That way "screenshot wide" is not found inside a longer
    // step, and a step with its guard still in front does not count as kept.
    const auto kept = [](const std::string& script, const std::string& step) {
        return script.find("\n" + step + "\n") != std::string::npos;
    };
    int playden = 0;
    for (const sim::Walk& walk : sim::planWalks(sim::Matrix::Full)) {
        const std::string script = sim::composeWalk(walk, fragments);
        const bool isPlayden = walk.id.find("-playden-") != std::string::npos;
        // The shape is what follows the last dash of the walk id and the edition stands between
        // dashes, so this test depends on how ids are put together.
        const std::string shape = walk.id.substr(walk.id.rfind('-') + 1);
        playden += isPlayden;
        SCOPED_TRACE(walk.id);
        EXPECT_TRUE(kept(script, "screenshot share-menu"));
        EXPECT_TRUE(kept(script, "screenshot after"));
        EXPECT_TRUE(kept(script, "screenshot before"));
        EXPECT_EQ(kept(script, "tap stag:more1Btn"), !isPlayden);
        EXPECT_EQ(kept(script, "screenshot narrow-or-wide"), shape != "16x9");
        EXPECT_EQ(kept(script, "tap stag:btnMoreapps"), !isPlayden);
        EXPECT_EQ(kept(script, "screenshot wide"), !isPlayden && shape == "16x9");
    }
    // Without a playden walk the edition checks above would only ever see steps being kept.
    EXPECT_GT(playden, 0);

    // In turn: an unknown value, an unknown factor, an empty value, a missing operator and a
    // missing closing bracket.
    for (const char* bad : {"[edition!=playdn] back\n", "[edtion=orbeo] back\n",
                            "[edition=] back\n", "[edition orbeo] back\n", "[shape=4x3 back\n"}) {
        dir.write("bad/10_bad.sim", std::string("wait 1\n") + bad);
        EXPECT_FALSE(sim::loadFragments(dir.path() + "bad", &fragments, &error)) << bad;
        EXPECT_NE(error.find("10_bad.sim:2:"), std::string::npos) << error;
    }
}

TEST(GalleryPlanTest, TheContactSheetLinksThumbnailsAndListsMissingFilesBesideTheirScreen) {
    const std::vector<sim::Walk> walks = sim::planWalks(sim::Matrix::Small);
    std::vector<sim::WalkResult> results(2);
    results[0].walk = walks[0];
    results[0].passed = true;
    // Each line is a screen name, followed by the files it lacked, separated by tabs. The angle
    // brackets in a file name are there to test the escaping.
    results[0].screens = sim::parseScreens("intro\nmenu\tmain/a<b>.png\tmain/c.png\n");
    results[1].walk = walks[1];
    results[1].failure = "walk.sim:9: FAILED: tap stag:rate";
    // The second walk fails after the intro, so the menu has no picture from it; its cell is the
    // one expected to read "not reached".
    results[1].screens = sim::parseScreens("intro\n");
    ASSERT_EQ(results[0].screens.size(), 2u);
    EXPECT_EQ(results[0].screens[1].second,
              (std::vector<std::string>{"main/a<b>.png", "main/c.png"}));

    const std::string html = sim::contactSheet(results, 160, "2 walks");
    const std::string id = walks[0].id;
    // The link goes to the full PNG under walks and the image to the JPEG under thumbs, both in a
    // folder named by the walk id.
    EXPECT_NE(html.find("<a href=\"walks/" + id + "/menu.png\"><img src=\"thumbs/" + id +
                        "/menu.jpg\" width=\"160\" loading=\"lazy\""),
              std::string::npos);
    // Rows in walk order; the menu's row lists its missing files, escaped, with their walks.
    EXPECT_LT(html.find("<b>intro</b>"), html.find("<b>menu</b>"));
    // The count is of walks that lacked the file out of all walks on the sheet: here the first
    // walk only, out of two.
    EXPECT_NE(html.find("main/a&lt;b&gt;.png (1 of 2 walks)"), std::string::npos);
    EXPECT_EQ(html.find("main/a<b>.png"), std::string::npos);
    EXPECT_NE(html.find("walk failed: walk.sim:9: FAILED: tap stag:rate"), std::string::npos);
    EXPECT_NE(html.find("not reached"), std::string::npos);
}

TEST(GalleryPlanTest, ResourceFilesLeaveOutTheManifestAndTheSamples) {
    testing_support::TempDir dir;
    dir.write("root/manifest.json", "{}");
    dir.write("root/samples/a.png", "x");
    dir.write("root/main/b.png", "x");
    dir.write("root/res-ko/main/b.png", "x");
    // Paths are relative to the given root and keep their language folder, which the fallback
    // search needs to tell copies apart.
    EXPECT_EQ(sim::resourceFiles(dir.path() + "root"),
              (std::vector<std::string>{"main/b.png", "res-ko/main/b.png"}));
}

// What a translator still has to make: files a language's walk took from the undivided root
// while other languages have their own.
TEST(GalleryPlanTest, LanguageFallbacksAreRootFilesOtherLanguagesHaveTheirOwnCopyOf) {
    // The zh copy exists only in a folder that also names a device, and res-ipadhd names a device
    // but no language. Both forms must be told apart.
    const std::vector<std::string> resources = {
        "kidslock/w.png",        "res-ko/kidslock/w.png",     "res-zh-ipadhd/kidslock/w.png",
        "res-ja/kidslock/w.png", "res-ipadhd/kidslock/w.png", "main/only.png",
        "sound/title.ogg",       "res-ko/sound/title.ogg"};
    const std::vector<std::string> usedByJa = {"res-ja/kidslock/w.png", "main/only.png",
                                               "sound/title.ogg"};
    // Japanese has its own w.png, and no language has its own only.png, so neither is reported.
    // The sound came from the root while Korean has a copy, which gives "sound/title.ogg", a tab
    // and "ko".
    EXPECT_EQ(sim::languageFallbacks("ja", usedByJa, resources),
              std::vector<std::string>{"sound/title.ogg\tko"});
    // German took w.png from the device folder, which still counts as undivided. The report names
    // the file without that folder and lists the languages that have a copy in alphabetical order.
    const std::vector<std::string> usedByDe = {"res-ipadhd/kidslock/w.png", "sound/title.ogg"};
    EXPECT_EQ(sim::languageFallbacks("de", usedByDe, resources),
              (std::vector<std::string>{"kidslock/w.png\tja,ko,zh", "sound/title.ogg\tko"}));
    // The same files that give German two entries give English none.
    EXPECT_TRUE(sim::languageFallbacks("en", usedByDe, resources).empty());
}

}  // namespace
