// The kid-safety audit on small host-call logs: ways out with and without their gate (and the
// settings that ask for one, from the log's own catalogue), photo paths and typed texts in
// analytics, photos outside the writable folder; and the fixture logs the CLI test also reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/sim/KidSafety.h"

namespace {

// One record line; args is a JSON array text.
std::string call(double time, const char* cls, const char* method, const char* args,
                 const char* direction = "call") {
    // The arguments go in unescaped, so the caller must pass valid JSON. The closing newline makes
    // each result a whole record, which lets the tests build a log by joining strings with +. The
    // literal "result":null is also relied on: the more-apps data test searches for that exact
    // text to put an answer in its place.
    std::ostringstream line;
    line << "{\"time\":" << time << ",\"direction\":\"" << direction << "\",\"class\":\"" << cls
         << "\",\"method\":\"" << method << "\",\"args\":" << args << ",\"result\":null}\n";
    return line.str();
}
// Writes one addLogArgs record per parameter and then the sendLog record that carries the name,
// all with the same time. The parameters have to come first, since the send closes the event they
// belong to. Without parameters the event is a single line.
std::string event(double time, const char* name,
                  std::vector<std::pair<std::string, std::string>> params = {}) {
    std::string out;
    for (const auto& [k, v] : params) {
        out += call(time, "MoxGameWebLog", "addLogArgs", ("[\"" + k + "\",\"" + v + "\"]").c_str());
    }
    return out +
           call(time, "MoxGameWebLog", "sendLog", ("[\"" + std::string(name) + "\"]").c_str());
}
// The document sits inside a JSON string, so its quotes are written with a backslash here and must
// arrive that way in config too. An unescaped quote in config would end the argument early and
// break the record.
std::string catalogue(double time, const char* config) {
    // The patcher hands the catalogue over as one JSON text argument.
    std::string text = std::string("{\\\"config\\\":[") + config + "]}";
    return call(time, "MoxGamePatcher", "onCheckToBeUpdatedFile", ("[\"" + text + "\"]").c_str(),
                "callback");
}

// Keeps order and repeats, so comparing the result with an expected list also fails on an extra,
// missing or doubled violation.
std::vector<std::string> rules(const sim::SafetyReport& report) {
    std::vector<std::string> out;
    for (const auto& v : report.violations)
        out.push_back(v.rule);
    return out;
}

// Sets only the photo folder and leaves the gates at their defaults. The paths in this file's logs
// are chosen around /run/writable, so changing it here changes which of them count as outside.
sim::SafetySettings inRun() {
    sim::SafetySettings s;
    s.photoFolders = {"/run/writable"};
    return s;
}

// The three ways out share time 5, so event(5, ...) falls in their frame and event(4, ...) does
// not.
const std::string kInstall =
    call(5, "MoxGameAppLaunch", "installApp", "[\"google\",\"id\",\"\",\"\"]");
const std::string kRunApp = call(5, "MoxGameAppLaunch", "runApp", "[\"\",\"fb://page\"]");
// The shared picture lies in the writable folder, so the photo rule adds nothing to the violations
// counted for the share cases.
const std::string kShare =
    call(5, "ShareHelper", "shareImage", "[0,\"/run/writable/p.png\",\"hi\"]");

TEST(KidSafetyTest, WaysOutNeedAPassedGateOfTheirKindInTheirFrame) {
    // Opens one escaped catalogue entry up to the start of its key; a case appends the key, the
    // value and the closing brace. Two entries are joined by a comma, as in the lock_share case.
    const std::string C = "{\\\"k\\\":\\\"";
    // In the cases whose gate is at time 5, the gate's event is written after the way out, so the
    // audit has to match them by time and not by line order. With kInstall at 5, a review success
    // at 5 gives 0 violations and the same success at 4 gives 1.
    struct Case {
        const char* what;
        std::string log;
        size_t violations;
    } cases[] = {
        {"review after its gate", kInstall + event(5, "review_kidslock_succ"), 0},
        {"review with no gate", kInstall + event(5, "review_go"), 1},
        {"a gate passed a second earlier", event(4, "review_kidslock_succ") + kInstall, 1},
        {"a share gate does not open the store", kInstall + event(5, "share_kidslock_succ"), 1},
        {"social page after its gate", kRunApp + event(5, "setting_kakaostory_kidslock_succ"), 0},
        {"a failed gate", kRunApp + event(5, "setting_facebook_kidslock_fail"), 1},
        {"share after its gate", kShare + event(5, "share_kidslock_succ"), 0},
        {"a web page, always a way out", call(5, "MoxGameUtils", "openWebPage", "[\"https://x\"]"),
         1},
        {"the log's catalogue switches the social gate off",
         catalogue(1, (C + "lock_facebook\\\",\\\"v\\\":\\\"false\\\"}").c_str()) + kRunApp, 0},
        {"a language variant that asks for it keeps it on",
         catalogue(1, (C + "lock_share\\\",\\\"v\\\":\\\"false\\\"}," + C +
                       "lock_share-ko\\\",\\\"v\\\":\\\"TRUE\\\"}")
                          .c_str()) +
             kShare,
         1},
    };
    for (const Case& c : cases) {
        const sim::SafetyReport report = sim::auditHostCalls(c.log, inRun());
        EXPECT_EQ(report.violations.size(), c.violations) << c.what;
        // The way out must be recognised even where no violation is expected. Without this check,
        // a case expecting 0 would also pass if the audit overlooked the call.
        EXPECT_EQ(report.waysOut.size(), 1u) << c.what;
    }
}

TEST(KidSafetyTest, MoreAppsFollowsTheDataLockType) {
    // Builds a tap on a link as its analytics event followed by the launch at the same time. The
    // first letter of the method picks the event: runApp gives ccma_run_app, anything else
    // ccma_go_install_app. The lock parameter is what the app claims about the gate.
    auto link = [](double t, const char* lock, const char* method) {
        return event(t, method[0] == 'r' ? "ccma_run_app" : "ccma_go_install_app",
                     {{"lock", lock}}) +
               call(t, "MoxGameAppLaunch", method, "[\"\",\"other://\"]");
    };
    const std::string enter = event(1, "ccma_scene_enter");
    const std::string passed = event(2, "ccma_lock_result", {{"result", "succ"}});
    // The claim in the event is not enough; the gate's result in the log decides. Under everytime,
    // the success at 2 covers the launch at 2 but not the one at 3, giving 1. Under once_per_scene
    // it covers both, giving 0, until a leave at 3 and an enter at 4 make the launch at 5 a
    // violation. Under install_only, the runApp at 3 is free and the installApp at 4 counts.
    struct Case {
        const char* lock;
        std::string log;
        size_t violations;
    } cases[] = {
        {"none", enter + link(3, "none", "runApp"), 0},
        {"everytime", enter + passed + link(2, "from_lock", "runApp") + link(3, "none", "runApp"),
         1},
        {"once_per_scene",
         enter + passed + link(2, "from_lock", "runApp") + link(3, "pass", "runApp"), 0},
        // A new visit asks again.
        {"once_per_scene",
         enter + passed + event(3, "ccma_scene_leave") + event(4, "ccma_scene_enter") +
             link(5, "pass", "runApp"),
         1},
        {"install_only", enter + link(3, "none", "runApp") + link(4, "none", "installApp"), 1},
        {"everytime",
         enter + event(2, "ccma_lock_result", {{"result", "cancel"}}) +
             link(2, "none", "installApp"),
         1},
    };
    for (const Case& c : cases) {
        sim::SafetySettings settings = inRun();
        settings.moreAppsLock = c.lock;
        EXPECT_EQ(sim::auditHostCalls(c.log, settings).violations.size(), c.violations) << c.lock;
    }
}

TEST(KidSafetyTest, AnalyticsCarryNoPhotoPathAndNoTypedText) {
    const std::string capture =
        call(2, "CameraProxy", "capture", "[\"/run/writable/photos/a.png\"]");
    // The third argument is the text that was typed. It arrives as a callback, and the analytics
    // events that follow are compared with it.
    const std::string typed =
        call(3, "MoxGameMsgBox", "onMoxGameMsgInputBoxResult", "[4,0,\"Mina Park\"]", "callback");
    // The expected rules are the whole list, so a case also fails on a violation of some other
    // kind. The climbing path starts with /run/writable/ but resolves to /run/a.png, so comparing
    // prefixes alone would let it through.
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> rules;
    } cases[] = {
        {"plain events", capture + event(4, "shareTryCount", {{"ShareType", "fb"}}), {}},
        {"the photo's path",
         capture + event(4, "saved", {{"file", "/run/writable/photos/a.png"}}),
         {"photo path in analytics"}},
        {"any picture path",
         event(4, "saved", {{"file", "photos/b.jpg"}}),
         {"photo path in analytics"}},
        {"the typed name inside a value",
         typed + event(4, "named", {{"who", "hi Mina Park!"}}),
         {"typed text in analytics"}},
        {"a photo outside the writable folder",
         call(2, "CameraProxy", "capture", "[\"/elsewhere/a.png\"]"),
         {"photo outside the writable folder and the album"}},
        {"a path climbing out",
         call(2, "CameraProxy", "registerToPhotoAlbum", "[\"/run/writable/../a.png\",\"x\"]"),
         {"photo outside the writable folder and the album"}},
        {"a capture the host names, into the album",
         call(2, "CameraProxy", "capture", "[\"\"]") +
             call(2.3, "CameraProxy", "onCameraProxyCaptureComplete",
                  "[\"\",true,\"/run/writable/camera/1.jpg\"]", "callback") +
             call(3, "CameraProxy", "albumResult", "[0,\"/run/writable/album/N/IMG_1.jpg\"]",
                  "callback"),
         {}},
        {"a reported capture elsewhere",
         call(2.3, "CameraProxy", "onCameraProxyCaptureComplete", "[\"\",true,\"/home/x/1.jpg\"]",
              "callback"),
         {"photo outside the writable folder and the album"}},
        {"a broken line", "{\"time\": 1, \"class\"\n", {"unreadable log"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules(sim::auditHostCalls(c.log, inRun())), c.rules) << c.what;
}

// Reads the log from the source tree, not the build folder. A file that cannot be opened yields an
// empty text.
std::string fixture(const std::string& name) {
    std::ifstream in(testing_support::sourceDir() + "/tests/gallery/fixtures/" + name +
                     "/host-calls.jsonl");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two logs the CLI test is run on: each shows its violation.
TEST(KidSafetyTest, FixtureLogsShowTheirViolation) {
    // The list must hold exactly this one rule, so a fixture may not break a second one, for
    // instance with a photo outside /run/writable.
    EXPECT_EQ(rules(sim::auditHostCalls(fixture("way_out_without_gate"), inRun())),
              std::vector<std::string>{"way out without a gate"});
    EXPECT_EQ(rules(sim::auditHostCalls(fixture("photo_path_in_analytics"), inRun())),
              std::vector<std::string>{"photo path in analytics"});
}

TEST(KidSafetyTest, SettingsFiles) {
    testing_support::TempDir dir;
    // One settings object goes through all four reads below, so their order matters: the later
    // checks show what a read overwrites and what it leaves alone.
    sim::SafetySettings s;
    std::string error;
    ASSERT_TRUE(sim::readMoreAppsLock(
        dir.write("m.json", R"({"config":[{"k":"kidslock_type","v":"install_only"},
            {"k":"kidslock_type","v":"once_per_scene","cond":{"country":"kr"}}]})"),
        &s, &error));
    EXPECT_EQ(s.moreAppsLock, "once_per_scene");
    // A document without the key still succeeds and sets none, replacing the once_per_scene left
    // by the read before.
    ASSERT_TRUE(sim::readMoreAppsLock(dir.write("n.json", R"({"config":[]})"), &s, &error));
    EXPECT_EQ(s.moreAppsLock, "none");
    // Only the lock that is named changes, and the value is matched whatever its case.
    ASSERT_TRUE(sim::readCatalogueLocks(
        dir.write("c.json", R"({"config":[{"k":"lock_review","v":"False"}]})"), &s, &error));
    EXPECT_FALSE(s.lockReview);
    EXPECT_TRUE(s.lockSocial);
    EXPECT_TRUE(s.lockShare);
    // A document that does not parse reports an error and keeps the earlier values: lockReview is
    // still false from c.json, not back at its default.
    EXPECT_FALSE(sim::readCatalogueLocks(dir.write("bad.json", "{"), &s, &error));
    EXPECT_FALSE(s.lockReview);
    EXPECT_FALSE(error.empty());
}

// The more-apps gate of a run comes from the data document it downloaded, its conditions decided
// by the country and OS version the host reported; what the log does not show may go either way.
TEST(KidSafetyTest, TheRunsMoreAppsDataDecidesItsGate) {
    testing_support::TempDir dir;
    const std::string data = dir.write("downloads/abc-data.json",
                                       R"({"mainlist": {}, "config": [
             {"k": "kidslock_type", "v": "once_per_scene"},
             {"k": "kidslock_type", "v": "everytime", "cond": {"country": "kr,jp"}},
             {"k": "kidslock_type", "v": "none", "cond": {"country": "all,-kr,-jp", "min_os_ver": 5}},
             {"k": "kidslock_type", "v": "install_only", "cond": {"lang": "fr"}}]})");
    const std::string version =
        call(1, "MoxGameContentProxy", "getFilePathFromUrl",
             "[\"http://content.numbaroo.test/moreapps/google/version.json\"]");
    // Puts the downloaded document's path in the record's result, which is how the audit finds the
    // file. The 13 is the length of "result":null and must change with that text.
    auto pathCall = [&](const std::string& path) {
        std::string line = call(2, "MoxGameContentProxy", "getFilePathFromUrl",
                                "[\"http://content.numbaroo.test/moreapps/google/data.json\"]");
        return line.replace(line.find("\"result\":null"), 13, "\"result\":\"" + path + "\"");
    };
    auto answer = [](const char* method, const char* value) {
        std::string line = call(0.5, "MoxGameUtils", method, "[]");
        return line.replace(line.find("\"result\":null"), 13,
                            std::string("\"result\":\"") + value + "\"");
    };
    // The expected values follow from two rules: a later entry that surely applies replaces an
    // earlier one, and one that may apply counts if it is stricter. For Germany on 14, none
    // replaces once_per_scene and the undecided French entry raises it to install_only. On 4.4.2
    // the minimum of 5 rules none out, so once_per_scene stands. With no country, the kr,jp entry
    // may apply, so everytime wins.
    const struct {
        const char* what;
        std::string log;
        const char* lock;
    } cases[] = {
        // German devices need no gate, but a French one only at the store page, and the log
        // does not show the language: the stricter counts.
        {"Germany, Android 14",
         answer("getCountryCode", "DE") + answer("getOSVersion", "14") + version + pathCall(data),
         "install_only"},
        {"Korea", answer("getCountryCode", "KR") + version + pathCall(data), "everytime"},
        {"an old Android in Germany",
         answer("getCountryCode", "de") + answer("getOSVersion", "4.4.2") + version +
             pathCall(data),
         "once_per_scene"},
        {"no country asked", version + pathCall(data), "everytime"},
    };
    for (const auto& c : cases) {
        sim::SafetySettings s;
        // A value no document contains, so a match below proves that the read set it.
        s.moreAppsLock = "unset";
        std::string source;
        ASSERT_TRUE(sim::readRunMoreAppsLock(c.log, "", &s, &source)) << c.what;
        EXPECT_EQ(s.moreAppsLock, c.lock) << c.what;
        EXPECT_EQ(source, data) << c.what;
    }

    // No data fetched: the presaved data of the store the version address names.
    dir.write("assets/reszorbimoreapps/presaved_moreapps_data_google.json",
              R"({"config": [{"k": "kidslock_type", "v": "install_only"}]})");
    sim::SafetySettings s;
    ASSERT_TRUE(sim::readRunMoreAppsLock(version, dir.path() + "assets", &s, nullptr));
    EXPECT_EQ(s.moreAppsLock, "install_only");
    // Nothing at all: the settings keep theirs.
    s.moreAppsLock = "everytime";
    // This log holds no more-apps address, so there is no store to look up even though the
    // presaved file exists. The read returns false and must not touch the settings.
    EXPECT_FALSE(sim::readRunMoreAppsLock(kInstall, dir.path() + "assets", &s, nullptr));
    EXPECT_EQ(s.moreAppsLock, "everytime");
}

// The pictures the app saved, as the simulator lists them: only inside the photo folders.
TEST(KidSafetyTest, SavedPicturesStayInTheWritableFolder) {
    sim::SafetyReport report;
    sim::auditWrittenPictures(
        "/run/writable/camera/photo_1.jpg\n/run/writable/album/N/IMG_1.jpg\n/run/photo.png\n"
        "/run/writable/../x.jpg\nrelative.png\n",
        inRun(), &report);
    // Counts every listed picture, also the two that are in place. Of the other three, one is
    // beside the writable folder, one climbs out to /run/x.jpg and one is not an absolute path.
    EXPECT_EQ(report.photos, 5);
    // Stops the test on a wrong count, because the next check indexes the first violation;
    // violations keep the order of the list.
    ASSERT_EQ(report.violations.size(), 3u);
    EXPECT_NE(report.violations[0].detail.find("/run/photo.png"), std::string::npos);
    EXPECT_NE(sim::describeReport("run", report).find("run/written-pictures.txt"),
              std::string::npos);
}

}  // namespace
