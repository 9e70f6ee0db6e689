// The host configuration: the file and the flags, good values taken and bad ones refused with a
// message that names them, leaving the configuration as it was.
#include <gtest/gtest.h>

#include <json/json.h>

#include "host/desktop/DesktopHost.h"
#include "tests/support/TestSupport.h"

namespace host_test {
namespace {

using desktop_host::HostConfig;

// Applies every flag of args in turn, as the desktop program does; the error of the first
// refused one, or empty.
std::string applyAll(HostConfig& c, std::vector<std::string> args) {
    // The pointers refer to the characters held by args, which is why args is taken by value and
    // must not be resized or changed while argv is in use.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    const int argc = static_cast<int>(argv.size());
    // The loop has no step of its own: applyFlag returns how many entries it consumed, so a flag
    // with its value moves i by 2. A zero must leave the function, or the loop would stay on the
    // same entry forever.
    for (int i = 0; i < argc;) {
        std::string error;
        const int used = c.applyFlag(argc, argv.data(), i, &error);
        // A negative result is a refusal. The substitute text matters because an empty string is
        // this helper's sign of success, so a refusal without a message would otherwise look like
        // a pass.
        if (used < 0) return error.empty() ? "refused without a message" : error;
        if (used == 0) return "not a host flag: " + args[i];
        i += used;
    }
    return std::string();
}

// Loads one file that mixes absolute and relative folders, both spellings of an installed app and
// a local clock time, then checks the converted fields rather than the raw text.
TEST(HostConfigTest, TheExampleFileSetsEveryField) {
    testing_support::TempDir dir;
    const std::string path = dir.write("host.json", R"({
        "settings": {"publishstore": "googleplay", "cmsid": "1234", "marketid": "com.numbaroo",
                     "isforplayden": "false", "camera_enable": "true"},
        "languages": ["ko-KR", "en-US"],
        "screen": "2960x1440",
        "network": "mobile",
        "installedApps": [{"package": "com.other.app", "urlSchemes": ["otherapp"]},
                          "com.third:third,3rd"],
        "permissions": "ask",
        "permissionAnswer": "SUCCESS_ALL",
        "writable": "data",
        "logs": "/data/numbaroo/logs",
        "album": "album",
        "catalogue": "catalogue",
        "timeZone": "Asia/Seoul",
        "clockStart": "20260301090000",
        "country": "KR",
        "osVersion": "Android 14",
        "appVersion": "2.3.0"
    })");
    HostConfig c;
    std::string error;
    ASSERT_TRUE(c.loadFile(path, &error)) << error;
    Json::Value settings;
    // settingsJson is kept as text, so it is parsed again here; comparing by key keeps the test
    // independent of spacing and key order.
    ASSERT_TRUE(Json::Reader().parse(c.settingsJson, settings));
    EXPECT_EQ(settings["cmsid"].asString(), "1234");
    EXPECT_EQ(c.languages, (std::vector<std::string>{"ko-KR", "en-US"}));
    EXPECT_EQ(c.screenWidth, 2960);
    EXPECT_EQ(c.screenHeight, 1440);
    // The word becomes a number: "mobile" is 3 here, "none" is 1 in the flag test below, and an
    // untouched configuration holds 2.
    EXPECT_EQ(c.networkState, 3);
    ASSERT_EQ(c.installedApps.size(), 2u);
    // The second app is written as one string, "com.third:third,3rd". The part before the colon is
    // the package, and the rest is split at the comma into two schemes.
    EXPECT_EQ(c.installedApps[1].packageName, "com.third");
    EXPECT_EQ(c.installedApps[1].urlSchemes, (std::vector<std::string>{"third", "3rd"}));
    EXPECT_EQ(c.permissionMode, desktop_host::PermissionMode::Ask);
    // Relative folders are the file's.
    EXPECT_EQ(c.writableDir, dir.path() + "data");
    // An absolute path is kept as written, while "data" and "catalogue" get the folder of
    // host.json put in front.
    EXPECT_EQ(c.logDir, "/data/numbaroo/logs");
    EXPECT_EQ(c.catalogueDir, dir.path() + "catalogue");
    // The clock start is local time in the file's zone, whatever the key order.
    EXPECT_DOUBLE_EQ(c.clockStart, 1772323200.0);
    EXPECT_EQ(c.country, "KR");
    EXPECT_EQ(c.appVersion, "2.3.0");
}

// Each case gets a fresh configuration and must fail with a message holding the given fragment.
// The first case pairs a valid screen with a bad network, so a loader that stored values as it
// went could leave 1024 behind.
TEST(HostConfigTest, ABadFileIsRefusedAndChangesNothing) {
    testing_support::TempDir dir;
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"screen\": \"1024x768\", \"network\": \"fast\"}", "network"},
        {"{\"screen\": \"0x768\"}", "screen"},
        {"{\"screen\": \"99999999999999999999x768\"}", "screen"},
        {"{\"timeZone\": \"Mars/Olympus\"}", "time zone"},
        {"{\"timeZone\": \"../../etc/passwd\"}", "time zone"},
        {"{\"clockStart\": \"yesterday\"}", "clock start"},
        {"{\"settings\": \"[1]\"}", "settings"},
        {"{\"permissions\": \"maybe\"}", "permissions"},
        {"{\"installedApps\": [{}]}", "installedApps"},
        {"{\"writeable\": \"x\"}", "unknown key \"writeable\""},
        {"{\"bandwidth\": -1}", "bandwidth"},
        {"{\"freeSpaceQuota\": \"lots\"}", "freeSpaceQuota"},
        {"{\"contentOrigin\": \"file:///etc/\"}", "contentOrigin"},
        {"{\"contentServer\": \"http://\"}", "contentServer"},
        {"{\"downloadTimeout\": 0}", "downloadTimeout"},
        {"{\"serveContent\": \"yes\"}", "serveContent"},
        {"{\"screen\": ", ""},
        {"[]", "not a JSON object"},
    };
    // The same bad.json is rewritten for each case, and the trace prints the JSON text so that a
    // failure shows which input caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HostConfig config;
        const std::string path = dir.write("bad.json", c.text);
        std::string error;
        EXPECT_FALSE(config.loadFile(path, &error));
        // An empty fragment is found at position 0 of whatever text there is, so the truncated
        // JSON case requires a refusal but no particular wording.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // 1366, 2 and an empty zone are the values of a configuration nobody has set, so they show
        // that the refused file left no trace.
        EXPECT_EQ(config.screenWidth, 1366);
        EXPECT_EQ(config.networkState, 2);
        EXPECT_TRUE(config.timeZone.empty());
    }
    HostConfig config;
    std::string error;
    // A file that does not exist is refused too, with an error about reading and not about its
    // content.
    EXPECT_FALSE(config.loadFile(dir.path() + "missing.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// Flags are applied from left to right onto one configuration, so what counts is the order:
// --config comes first, and the flags after it replace what the file set.
TEST(HostConfigTest, FlagsSetTheSameFieldsAndOverrideTheFile) {
    testing_support::TempDir dir;
    const std::string file =
        dir.write("host.json", "{\"screen\": \"1024x768\", \"country\": \"FR\"}");
    HostConfig c;
    EXPECT_EQ(applyAll(c, {"--config",      file,
                           "--screen",      "2960x1440",
                           "--writable",    "/data/numbaroo/w",
                           "--network",     "none",
                           "--installed",   "com.a:aa",
                           "--language",    "ja-JP,en",
                           "--setting",     "publishstore=orbeo",
                           "--setting",     "cmsid=77",
                           "--permissions", "deny",
                           "--time-zone",   "America/New_York",
                           "--clock-start", "1772323200"}),
              "");
    EXPECT_EQ(c.screenWidth, 2960);
    // No flag names the country, so the file's value survives; the screen's 1024 was replaced by
    // 2960.
    EXPECT_EQ(c.country, "FR");
    EXPECT_EQ(c.writableDir, "/data/numbaroo/w");
    EXPECT_EQ(c.networkState, 1);
    EXPECT_EQ(c.installedApps.at(0).urlSchemes.at(0), "aa");
    EXPECT_EQ(c.languages, (std::vector<std::string>{"ja-JP", "en"}));
    // Each --setting changes one key of the settings text. Two of them are given so that the
    // second is shown to keep the first one's key.
    Json::Value settings;
    ASSERT_TRUE(Json::Reader().parse(c.settingsJson, settings));
    EXPECT_EQ(settings["publishstore"].asString(), "orbeo");
    EXPECT_EQ(settings["cmsid"].asString(), "77");
    EXPECT_FALSE(c.grantPermissions);
    // A plain count of seconds is taken as it is, whatever --time-zone says. It is the same
    // instant the example file writes as 09:00 on 1 March 2026 in Seoul, nine hours ahead of UTC.
    EXPECT_DOUBLE_EQ(c.clockStart, 1772323200.0);
}

// The file is loaded first and the flags are then applied to the same object, so the second half
// also shows flags replacing values that a file set.
TEST(HostConfigTest, TheContentKeysAndFlagsSetTheDownloadFields) {
    testing_support::TempDir dir;
    const std::string path = dir.write("host.json", R"({
        "content": "content", "serveContent": false, "contentServer": "http://127.0.0.1:8080",
        "contentOrigin": "http://packs.numbaroo.test/v2/", "bandwidth": 262144,
        "downloads": "dl", "freeSpaceQuota": "50000000", "downloadTimeout": 2.5
    })");
    HostConfig c;
    std::string error;
    ASSERT_TRUE(c.loadFile(path, &error)) << error;
    EXPECT_EQ(c.contentDir, dir.path() + "content");
    EXPECT_FALSE(c.serveContent);
    // The file gives the address without a final slash and the loader adds one; contentOrigin
    // already ends in a slash and stays unchanged.
    EXPECT_EQ(c.contentServerUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(c.contentOrigin, "http://packs.numbaroo.test/v2/");
    EXPECT_EQ(c.bandwidth, 262144);
    EXPECT_EQ(c.downloadDir, dir.path() + "dl");
    // The quota is written as a string in the file and still arrives as a number; "lots" is
    // refused in the bad file test.
    EXPECT_EQ(c.freeSpaceQuota, 50000000);
    EXPECT_DOUBLE_EQ(c.downloadTimeout, 2.5);
    EXPECT_EQ(applyAll(c, {"--serve-content", "true", "--bandwidth", "0", "--download-timeout",
                           "0.25", "--content", "/srv/packs"}),
              "");
    EXPECT_TRUE(c.serveContent);
    // Zero is a valid bandwidth, unlike -1, while a downloadTimeout of zero is refused.
    EXPECT_EQ(c.bandwidth, 0);
    EXPECT_DOUBLE_EQ(c.downloadTimeout, 0.25);
    EXPECT_EQ(c.contentDir, "/srv/packs");
    // A value that starts with a dash is still read as the flag's value, and the refusal then
    // names the flag.
    EXPECT_NE(applyAll(c, {"--free-space-quota", "-3"}).find("--free-space-quota"),
              std::string::npos);
}

TEST(HostConfigTest, TheCameraSharingAndPermissionKeysAndFlags) {
    testing_support::TempDir dir;
    const std::string path = dir.write("host.json", R"({
        "camera": "webcam", "cameraDevice": "/dev/video2", "albumResult": 1, "outbox": "out",
        "permission": {"camera": "deny", "storage": "ask"}
    })");
    HostConfig c;
    // Checked before loading, so the Webcam below must come from the file and cannot be the
    // default.
    EXPECT_EQ(c.camera, desktop_host::CameraMode::Generated);
    std::string error;
    ASSERT_TRUE(c.loadFile(path, &error)) << error;
    EXPECT_EQ(c.camera, desktop_host::CameraMode::Webcam);
    EXPECT_EQ(c.cameraDevice, "/dev/video2");
    EXPECT_EQ(c.albumResult, 1);
    EXPECT_EQ(c.outboxDir, dir.path() + "out");
    // Permissions are stored by kind, so camera and storage can hold different modes at once.
    EXPECT_EQ(c.permissionKinds.at("camera"), desktop_host::PermissionMode::Deny);
    EXPECT_EQ(c.permissionKinds.at("storage"), desktop_host::PermissionMode::Ask);
    EXPECT_EQ(applyAll(c, {"--camera", "none", "--album-result", "2", "--permission",
                           "storage=grant", "--outbox", "/srv/outbox"}),
              "");
    EXPECT_EQ(c.camera, desktop_host::CameraMode::None);
    EXPECT_EQ(c.albumResult, 2);
    EXPECT_EQ(c.permissionKinds.at("storage"), desktop_host::PermissionMode::Grant);
    // The flag named storage alone, so the camera entry from the file must still be there;
    // replacing the whole map would lose it.
    EXPECT_EQ(c.permissionKinds.at("camera"), desktop_host::PermissionMode::Deny);
    EXPECT_EQ(c.outboxDir, "/srv/outbox");
}

// Each case is a short command line that must be refused with a fragment that helps the user: the
// flag's name, the expected form, or the allowed words.
TEST(HostConfigTest, BadFlagsAreRefusedWithTheirName) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--screen", "2960"}, "--screen"},
        {{"--screen", "-5x10"}, "--screen"},
        {{"--screen", "1024x768x"}, "--screen"},
        {{"--clock-start", "99999999999999999999999"}, "--clock-start"},
        {{"--clock-start", "12.5"}, "--clock-start"},
        {{"--network", "4"}, "--network"},
        {{"--setting", "=x"}, "KEY=VALUE"},
        {{"--settings", "not json"}, "--settings"},
        {{"--writable"}, "needs a value"},
        {{"--installed", ":"}, "--installed"},
        {{"--camera", "phone"}, "--camera"},
        {{"--album-result", "3"}, "--album-result"},
        {{"--permission", "microphone=deny"}, "camera or storage"},
        {{"--permission", "camera=maybe"}, "grant, deny or ask"},
        {{"--permission", "camera"}, "KIND=grant|deny|ask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        HostConfig config;
        const std::string error = applyAll(config, c.args);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The screen cases include "1024x768x", whose first two numbers are valid, so a parser
        // that stored them before seeing the tail would show 1024 here.
        EXPECT_EQ(config.screenWidth, 1366);
    }
    HostConfig config;
    // applyFlag returns 0 for a flag it does not know and gives no error, so this text is built by
    // applyAll. That lets a program tell foreign flags from bad values.
    EXPECT_EQ(applyAll(config, {"--out", "x"}), "not a host flag: --out");
    EXPECT_NE(HostConfig::flagsUsage().find("--writable DIR"), std::string::npos);
}

}  // namespace
}  // namespace host_test
