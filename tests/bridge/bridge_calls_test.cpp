// Every native operation of the bridge against the host's tables: the host method it calls, the
// arguments in order, the answer it hands back, and its default when the call cannot be made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/bridge/MoxGameAppLaunch.h"
#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/bridge/MoxGameLocalPush.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/ShareHelper.h"
#include "FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

using bridge::HostArgs;
using bridge::HostValue;

// These one-letter helpers wrap a plain value in a HostValue of one fixed type, so a table row
// states the type a value travels as and not only its number: I(0) is built from a 32-bit integer,
// J(0) from a 64-bit one and D(0.0) from a double.
HostValue T(const std::string& s) {
    return HostValue::ofText(s);
}
HostValue I(int32_t v) {
    return HostValue::ofInt(v);
}
// The parameter is 64 bits wide because the free-space rows pass 5000000000, which an int32_t
// cannot hold.
HostValue J(int64_t v) {
    return HostValue::ofLong(v);
}
HostValue Z(bool v) {
    return HostValue::ofBool(v);
}
HostValue D(double v) {
    return HostValue::ofDouble(v);
}
HostValue F(float v) {
    return HostValue::ofFloat(v);
}
// Stands for "no value" in three columns of a row: a void operation has it as answer, expected and
// fallback. The first test recognises such a row by the Void type of its answer and then programs
// nothing into the fake host.
const HostValue kVoid = HostValue::none();

// One row feeds both table-driven tests. The first uses the answer, the arguments and the expected
// value; the second uses only the call name and the fallback. Rows are filled by position, so a
// new or moved field means changing each row in cases().
struct OpCase {
    // Goes into SCOPED_TRACE, so a failed check inside the loop names its row; the loop body is
    // shared and the source position alone would not tell.
    const char* label;
    // Holds the operation unexecuted. The table is built before a FakeHost exists, so the
    // operation must not run until the test has set one up and calls this.
    std::function<HostValue()> run;
    // The same string programs the answer, programs the failure and is compared with the recorded
    // name, so it has to match the host's spelling letter for letter. The native
    // getDownloadedSize, for example, is expected to call "getDonwloadedSize"; changing the
    // spelling on one side alone breaks its row.
    const char* call;    // "Class.method" of the one host call
    HostArgs args;       // its arguments
    HostValue answer;    // what the host answers (none for void methods)
    // Equal to the answer in all rows but one: when the host reports -5 bytes of free space, the
    // operation answers 0.
    HostValue expected;  // what the operation then answers
    // Not simply zero or empty for each type: the property reads of an int and a double fall back
    // to -1 and -1.0, while other numeric reads fall back to 0.
    HostValue fallback;  // what it answers when the call cannot be made
};

// This and the next five accessors are called inside the rows' lambdas, so a singleton is looked
// up when its row runs and not while the table is being built. The rows therefore have no object
// to capture.
MoxGameContentProxy* content() {
    return MoxGameContentProxy::sharedInstance();
}
MoxGameProperty* props() {
    return MoxGameProperty::sharedInstance();
}
MoxGameUtils* utils() {
    return MoxGameUtils::sharedInstance();
}
MoxGamePatcher* patcher() {
    return MoxGamePatcher::sharedInstance();
}
MoviePlayerProxy* movie() {
    return MoviePlayerProxy::sharedInstance();
}
CameraProxy* camera() {
    return CameraProxy::sharedInstance();
}

// Adapts an operation without a result to the signature of OpCase::run. It calls f and then
// answers none, which lets the tests compare void rows with kVoid through the same code as the
// rows that return something.
template <typename F>
std::function<HostValue()> voidOp(F f) {
    // f is captured by copy because the returned function outlives this call; a reference to the
    // parameter would dangle by the time the row runs.
    return [f] {
        f();
        return HostValue::none();
    };
}

// Gives the six fields distinct values, so the rows show which of them reach the host.
// isInstalled, runApp and getProperPkgName send the package name and the url, while installApp
// sends the store name, store id, source and source detail and leaves those two out.
MoxGameAppLaunch::AppLaunchInfo launchInfo() {
    MoxGameAppLaunch::AppLaunchInfo info;
    info.storeName = "google";
    info.packageName = "com.other.app";
    info.url = "other://open";
    info.storeId = "id42";
    info.source = "moreapps";
    info.sourceDetail = "banner";
    return info;
}

// The explicit length 3 keeps the zero byte and the "b" behind it; built from the bare literal,
// the string would end after "a". With the four-byte UTF-8 character appended it is 7 bytes long,
// so a row using it fails if the text is cut at the zero byte or the character is changed on its
// way to the host.
const std::string kEmojiNul = std::string("a\0b", 3) + "\xF0\x9F\x98\x80";

// Builds the whole table anew on each call, and both table-driven tests loop over it, so one added
// row is checked for the normal answer as well as for the failure. The rows need nothing from each
// other, and each must cause exactly one host call, because both tests count the calls.
std::vector<OpCase> cases() {
    // Larger than 32 bits can hold: cut down to 32 bits, 5000000000 would become 705032704, so the
    // getFreeSpace and checkFreeSpace rows fail if the value is narrowed anywhere along the way.
    const int64_t big = 5000000000LL;
    // Each row lists label, operation, host call, arguments, host answer, expected result and
    // fallback, in that order. An operation may have several rows when its input or answer has an
    // edge: getFreeSpace has a second row for a negative answer, and capture has one for a null
    // path, which must arrive as empty text.
    return {
        {"content _download",
         [] { return Z(content()->_download("u1", "sum", true)); },
         "MoxGameContentProxy.download",
         {T("u1"), T("sum"), Z(true)},
         Z(true),
         Z(true),
         Z(false)},
        {"content cancelDownload",
         [] { return Z(content()->cancelDownload("u1")); },
         "MoxGameContentProxy.cancelDownload",
         {T("u1")},
         Z(true),
         Z(true),
         Z(false)},
        {"content deleteFile",
         [] { return Z(content()->deleteFile("u1")); },
         "MoxGameContentProxy.deleteFile",
         {T("u1")},
         Z(true),
         Z(true),
         Z(false)},
        {"content getDownloadedSize",
         [] { return I(content()->getDownloadedSize("u1")); },
         "MoxGameContentProxy.getDonwloadedSize",
         {T("u1")},
         I(1234),
         I(1234),
         I(0)},
        {"content getFreeSpace",
         [] { return J(static_cast<int64_t>(content()->getFreeSpace())); },
         "MoxGameContentProxy.getFreeSpace",
         {},
         J(big),
         J(big),
         J(0)},
        {"content getFreeSpace negative",
         [] { return J(static_cast<int64_t>(content()->getFreeSpace())); },
         "MoxGameContentProxy.getFreeSpace",
         {},
         J(-5),
         J(0),
         J(0)},
        {"content getFilePathFromUrl",
         [] { return T(content()->getFilePathFromUrl("u1")); },
         "MoxGameContentProxy.getFilePathFromUrl",
         {T("u1")},
         T("/data/u1.npk"),
         T("/data/u1.npk"),
         T("")},
        {"content getContentSize",
         [] { return I(content()->getContentSize("u1")); },
         "MoxGameContentProxy.getContentSize",
         {T("u1")},
         I(77),
         I(77),
         I(0)},
        {"content setHandlerCallbackFrequency",
         voidOp([] { content()->setHandlerCallbackFrequency(3); }),
         "MoxGameContentProxy.setHandlerCallbackFrequency",
         {I(3)},
         kVoid,
         kVoid,
         kVoid},
        {"content checkFreeSpace",
         [big] { return Z(content()->checkFreeSpace(big)); },
         "MoxGameContentProxy.checkFreeSpace",
         {J(big)},
         Z(true),
         Z(true),
         Z(false)},
        {"content cancelAllDownloads",
         [] { return Z(content()->cancelAllDownloads()); },
         "MoxGameContentProxy.cancelAllDownloads",
         {},
         Z(true),
         Z(true),
         Z(false)},

        {"property setBool",
         voidOp([] { props()->setBool("k", true); }),
         "MoxGameProperty.setBool",
         {T("k"), Z(true)},
         kVoid,
         kVoid,
         kVoid},
        {"property setString",
         voidOp([] { props()->setString("k", kEmojiNul); }),
         "MoxGameProperty.setString",
         {T("k"), T(kEmojiNul)},
         kVoid,
         kVoid,
         kVoid},
        {"property setInt",
         voidOp([] { props()->setInt("k", -9); }),
         "MoxGameProperty.setInt",
         {T("k"), I(-9)},
         kVoid,
         kVoid,
         kVoid},
        {"property setDouble",
         voidOp([] { props()->setDouble("k", 2.5); }),
         "MoxGameProperty.setDouble",
         {T("k"), D(2.5)},
         kVoid,
         kVoid,
         kVoid},
        {"property getBool",
         [] { return Z(props()->getBool("k", true)); },
         "MoxGameProperty.getBool",
         {T("k"), Z(true)},
         Z(true),
         Z(true),
         Z(false)},
        {"property getString",
         [] { return T(props()->getString("k", "dflt")); },
         "MoxGameProperty.getString",
         {T("k"), T("dflt")},
         T("v"),
         T("v"),
         T("")},
        {"property getInt",
         [] { return I(props()->getInt("k", 5)); },
         "MoxGameProperty.getInt",
         {T("k"), I(5)},
         I(8),
         I(8),
         I(-1)},
        {"property getDouble",
         [] { return D(props()->getDouble("k", 5.0)); },
         "MoxGameProperty.getDouble",
         {T("k"), D(5.0)},
         D(0.25),
         D(0.25),
         D(-1.0)},

        {"utils timeFrom1970",
         [] { return D(utils()->timeFrom1970()); },
         "MoxGameUtils.timeFrom1970",
         {},
         D(1.7e9),
         D(1.7e9),
         D(0.0)},
        {"utils getNetworkState",
         [] { return I(utils()->getNetworkState()); },
         "MoxGameUtils.getNetworkState",
         {},
         I(2),
         I(2),
         I(0)},
        {"utils getUniqueDeviceId",
         [] { return T(utils()->getUniqueDeviceId()); },
         "MoxGameUtils.getUniqueDeviceId",
         {},
         T("dev"),
         T("dev"),
         T("")},
        {"utils getAppVersion",
         [] { return T(utils()->getAppVersion()); },
         "MoxGameUtils.getAppVersion",
         {},
         T("1.2"),
         T("1.2"),
         T("")},
        {"utils getOSVersion",
         [] { return T(utils()->getOSVersion()); },
         "MoxGameUtils.getOSVersion",
         {},
         T("14"),
         T("14"),
         T("")},
        {"utils getCountryCode",
         [] { return T(utils()->getCountryCode()); },
         "MoxGameUtils.getCountryCode",
         {},
         T("KR"),
         T("KR"),
         T("")},
        {"utils getLocalTimeWithDelta",
         [] { return T(utils()->getLocalTimeWithDelta(0)); },
         "MoxGameUtils.getLocalTimeWithDelta",
         {I(0)},
         T("20260101190000"),
         T("20260101190000"),
         T("")},
        {"utils convertTimeFrom1970Time",
         [] { return T(utils()->convertTimeFrom1970Time(86400.0)); },
         "MoxGameUtils.convertTimeFrom1970Time",
         {D(86400.0)},
         T("19700102000000"),
         T("19700102000000"),
         T("")},
        {"utils getTimeZoneOffsetInSec",
         [] { return I(utils()->getTimeZoneOffsetInSec()); },
         "MoxGameUtils.getTimeZoneOffsetInSec",
         {},
         I(32400),
         I(32400),
         I(0)},
        {"utils getElapsedTimeInSec",
         [] { return I(utils()->getElapsedTimeInSec("a", "b")); },
         "MoxGameUtils.getElapsedTimeInSec",
         {T("a"), T("b")},
         I(60),
         I(60),
         I(0)},
        {"utils getTimeWithDelta",
         [] { return T(utils()->getTimeWithDelta("t", 3)); },
         "MoxGameUtils.getTimeWithDelta",
         {T("t"), I(3)},
         T("t3"),
         T("t3"),
         T("")},
        {"utils terminateApp",
         voidOp([] { utils()->terminateApp(); }),
         "MoxGameUtils.terminateApp",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"utils sendCSEmail",
         [] { return Z(utils()->sendCSEmail("to", "sub", "body", true)); },
         "MoxGameUtils.sendCSEmail",
         {T("to"), T("sub"), T("body"), Z(true)},
         Z(true),
         Z(true),
         Z(false)},
        {"utils openWebPage",
         voidOp([] { utils()->openWebPage("https://x"); }),
         "MoxGameUtils.openWebPage",
         {T("https://x")},
         kVoid,
         kVoid,
         kVoid},
        {"utils getIsTVMode",
         [] { return Z(utils()->getIsTVMode()); },
         "MoxGameUtils.getIsTVMode",
         {},
         Z(true),
         Z(true),
         Z(false)},
        {"utils getDevice",
         [] { return T(utils()->getDevice()); },
         "MoxGameUtils.getDevice",
         {},
         T("pixel"),
         T("pixel"),
         T("")},

        {"launch isInstalled",
         [] { return Z(MoxGameAppLaunch::sharedInstance()->isInstalled(launchInfo())); },
         "MoxGameAppLaunch.isInstalled",
         {T("com.other.app"), T("other://open")},
         Z(true),
         Z(true),
         Z(false)},
        {"launch runApp",
         [] { return Z(MoxGameAppLaunch::sharedInstance()->runApp(launchInfo())); },
         "MoxGameAppLaunch.runApp",
         {T("com.other.app"), T("other://open")},
         Z(true),
         Z(true),
         Z(false)},
        {"launch getProperPkgName",
         [] { return T(MoxGameAppLaunch::sharedInstance()->getProperPkgName(launchInfo())); },
         "MoxGameAppLaunch.getProperPkgName",
         {T("com.other.app"), T("other://open")},
         T("com.other.app.lite"),
         T("com.other.app.lite"),
         T("")},
        {"launch installApp",
         [] { return Z(MoxGameAppLaunch::sharedInstance()->installApp(launchInfo())); },
         "MoxGameAppLaunch.installApp",
         {T("google"), T("id42"), T("moreapps"), T("banner")},
         Z(true),
         Z(true),
         Z(false)},

        {"localpush addLocalPush",
         voidOp([] {
             // The operation takes one struct but the host method takes separate arguments, so
             // this row fixes which fields are sent and in which order: key, fire time, message,
             // number, extra4.
             MoxGameLocalPushItem item;
             item.key = "remind1";
             item.fireTime = "20260102190000";
             item.message = "Come back";
             item.number = 1;
             // Set here but absent from the expected arguments: the fifth argument is extra4, and
             // the row fails if "e1" is sent in its place or in addition.
             item.extra1 = "e1";
             item.extra4 = "e4";
             MoxGameLocalPush::sharedInstance()->addLocalPush(item);
         }),
         "MoxGameLocalPush.addLocalPush",
         {T("remind1"), T("20260102190000"), T("Come back"), I(1), T("e4")},
         kVoid,
         kVoid,
         kVoid},
        {"localpush removeAllLocalPushes",
         voidOp([] { MoxGameLocalPush::sharedInstance()->removeAllLocalPushes(); }),
         "MoxGameLocalPush.removeAllLocalPushes",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"localpush removeLocalPush",
         voidOp([] { MoxGameLocalPush::sharedInstance()->removeLocalPush("remind1"); }),
         "MoxGameLocalPush.removeLocalPush",
         {T("remind1")},
         kVoid,
         kVoid,
         kVoid},

        {"patcher initPatcher",
         voidOp([] { patcher()->initPatcher("cms", "market"); }),
         "MoxGamePatcher.initPatcher",
         {T("cms"), T("market")},
         kVoid,
         kVoid,
         kVoid},
        {"patcher getPatchFilePath",
         [] { return T(patcher()->getPatchFilePath("u")); },
         "MoxGamePatcher.getPatchFilePath",
         {T("u")},
         T("/p/u"),
         T("/p/u"),
         T("")},
        {"patcher getListConfig",
         [] { return T(patcher()->getListConfig()); },
         "MoxGamePatcher.getListConfig",
         {},
         T("{}"),
         T("{}"),
         T("")},
        {"patcher showEvents",
         voidOp([] { patcher()->showEvents(); }),
         "MoxGamePatcher.showEvents",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"patcher calcMD5",
         [] { return T(patcher()->calcMD5("/f")); },
         "MoxGamePatcher.calcMD5",
         {T("/f")},
         T("d41d8cd9"),
         T("d41d8cd9"),
         T("")},
        {"patcher isPatchFileExist",
         [] { return Z(patcher()->isPatchFileExist("n")); },
         "MoxGamePatcher.isPatchFileExist",
         {T("n")},
         Z(true),
         Z(true),
         Z(false)},
        {"patcher getTextDataFromUrl",
         [] { return T(patcher()->getTextDataFromUrl("a")); },
         "MoxGamePatcher.getTextDataFromUrl",
         {T("a")},
         T("body"),
         T("body"),
         T("")},
        {"patcher setStartWithoutVersionInfo",
         voidOp([] { patcher()->setStartWithoutVersionInfo(true); }),
         "MoxGamePatcher.setStartWithoutVersionInfo",
         {Z(true)},
         kVoid,
         kVoid,
         kVoid},

        {"movie startMoviePlayer",
         voidOp([] { movie()->startMoviePlayer(); }),
         "MoviePlayerProxy.startMoviePlayer",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"movie endMoviePlayer",
         voidOp([] { movie()->endMoviePlayer(); }),
         "MoviePlayerProxy.endMoviePlayer",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"movie play",
         voidOp([] { movie()->play(); }),
         "MoviePlayerProxy.play",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"movie pause",
         voidOp([] { movie()->pause(); }),
         "MoviePlayerProxy.pause",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"movie seek",
         voidOp([] { movie()->seek(1500); }),
         "MoviePlayerProxy.seek",
         {I(1500)},
         kVoid,
         kVoid,
         kVoid},
        {"movie loadMovie",
         voidOp([] { movie()->loadMovie("http://m"); }),
         "MoviePlayerProxy.loadMovie",
         {T("http://m")},
         kVoid,
         kVoid,
         kVoid},
        {"movie loadMovieNPK",
         voidOp([] { movie()->loadMovieNPK("/p.npk", "song.mp4", "s.jpg"); }),
         "MoviePlayerProxy.loadMovieNPK",
         {T("/p.npk"), T("song.mp4"), T("s.jpg")},
         kVoid,
         kVoid,
         kVoid},
        {"movie setViewMode",
         voidOp([] { movie()->setViewMode(3); }),
         "MoviePlayerProxy.setViewMode",
         {I(3)},
         kVoid,
         kVoid,
         kVoid},

        {"camera initCamera",
         voidOp([] {
             // The struct is unpacked into five host arguments: left, top, width, height and the
             // flag. The four floats all differ, so two swapped fields make the row fail.
             CameraProxyInitParam param;
             // 0.125, 0.25, 0.5 and 0.75 have exact binary forms, so comparing the recorded floats
             // for equality involves no rounding.
             param.left = 0.125f;
             param.top = 0.25f;
             param.width = 0.5f;
             param.height = 0.75f;
             param.flag = true;
             camera()->initCamera(param);
         }),
         "CameraProxy.initCamera",
         {F(0.125f), F(0.25f), F(0.5f), F(0.75f), Z(true)},
         kVoid,
         kVoid,
         kVoid},
        {"camera startCamera",
         voidOp([] { camera()->startCamera(); }),
         "CameraProxy.startCamera",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"camera endCamera",
         voidOp([] { camera()->endCamera(); }),
         "CameraProxy.endCamera",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"camera switchFace",
         voidOp([] { camera()->switchFace(); }),
         "CameraProxy.switchFace",
         {},
         kVoid,
         kVoid,
         kVoid},
        {"camera capture",
         voidOp([] { camera()->capture("/shot.jpg"); }),
         "CameraProxy.capture",
         {T("/shot.jpg")},
         kVoid,
         kVoid,
         kVoid},
        {"camera capture null path",
         voidOp([] { camera()->capture(nullptr); }),
         "CameraProxy.capture",
         {T("")},
         kVoid,
         kVoid,
         kVoid},
        {"camera registerToPhotoAlbum",
         voidOp([] { camera()->registerToPhotoAlbum("/shot.jpg", "Numbaroo"); }),
         "CameraProxy.registerToPhotoAlbum",
         {T("/shot.jpg"), T("Numbaroo")},
         kVoid,
         kVoid,
         kVoid},

        {"share checkShareTarget",
         [] { return Z(ShareHelper::sharedInstance()->checkShareTarget(2)); },
         "ShareHelper.checkShareTarget",
         {I(2)},
         Z(true),
         Z(true),
         Z(false)},
        {"share shareImage",
         voidOp([] { ShareHelper::sharedInstance()->shareImage(2, "/img.jpg", "hi", nullptr); }),
         "ShareHelper.shareImage",
         {I(2), T("/img.jpg"), T("hi")},
         kVoid,
         kVoid,
         kVoid},

        {"hostclient sendMessageToHost",
         voidOp([] { HostClientProxy::sharedInstance()->sendMessageToHost("toast", kEmojiNul); }),
         "HostClientProxy.onMessageFromClient",
         {T("toast"), T(kEmojiNul)},
         kVoid,
         kVoid,
         kVoid},
    };
}

// Runs each row against a host that answers. It checks both directions: what the operation sends,
// by method name and arguments, and what it makes of the host's answer.
TEST(BridgeCalls, EveryOperationCallsItsHostMethodAndHandsBackTheAnswer) {
    for (const OpCase& op : cases()) {
        SCOPED_TRACE(op.label);
        // A new host for each row starts with no recorded calls and no programmed answers, which
        // is what lets the call count be compared with 1 and keeps one row's answer away from the
        // next.
        fakehost::FakeHost host;
        // Rows for void methods have nothing to program, so the host is left as it is for them.
        if (op.answer.type() != HostValue::Type::Void) host.answer(op.call, op.answer);
        const HostValue result = op.run();
        // An ASSERT, because the next lines read calls()[0], which must exist. It ends the whole
        // test, so rows after a failing one are not run; the EXPECT checks below let the loop go
        // on.
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(host.calls()[0].name(), op.call);
        // Compares the complete list, so a missing, extra or reordered argument fails as well as a
        // wrong value.
        EXPECT_EQ(host.calls()[0].args, op.args);
        // Compared with expected and not with answer, since an operation may adjust what the host
        // said: -5 from getFreeSpace has to come out as 0.
        EXPECT_EQ(result, op.expected);
    }
}

// Runs the same rows with the host method made to fail, so each operation has to return normally
// with its own fallback. For void operations the comparison of none with none only shows that the
// call came back.
TEST(BridgeCalls, EveryOperationAnswersItsDefaultWhenTheCallCannotBeMade) {
    for (const OpCase& op : cases()) {
        SCOPED_TRACE(op.label);
        fakehost::FakeHost host;
        // Set before the operation runs, and only for this row's method; the programmed answer is
        // left out because the failure takes its place.
        host.fail(op.call);
        EXPECT_EQ(op.run(), op.fallback);
        // The fake host records a failed attempt too, so the count is 1 and not 0. It would be 2
        // if the operation tried again after the failure.
        EXPECT_EQ(host.calls().size(), 1u);
    }
}

// In the table the caller's default is sent to the host as the second argument; here the host
// cannot be reached, and the native side answers a fixed value of its own.
TEST(BridgeCalls, PropertyDefaultsIgnoreTheCallersDefault) {
    // A failed read cannot be told from a real answer: the caller's default is not used.
    fakehost::FakeHost host;
    // Fails all methods at once, as the three reads below go to three different host methods.
    host.failAll(true);
    // The caller passes 42 and still gets -1, the same value a stored -1 would give. Code that
    // needs to tell the two apart cannot do it from this result.
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getInt("k", 42), -1);
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getDouble("k", 4.5), -1.0);
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getString("k", "d"), "");
}

// Each row passes a null C string where a text is expected and requires two things: the host call
// still takes place with empty text in that position, and exactly one line is logged under the
// class's own tag.
TEST(BridgeCalls, NullCTextsTravelAsEmptyTextWithALogLine) {
    // A string-table look-up answers none for a missing key; a toast or box built from it must
    // not take the app down.
    const char* missing = nullptr;
    // The array hides the function cases() inside this test. Its lambdas capture by reference,
    // which holds because missing and the array live in the same scope as the loop that runs them.
    const struct {
        const char* label;
        std::function<void()> run;
        const char* call;
        // Filled when the array is built, before any row runs. The message box row therefore
        // expects the current sequence id plus one: with the id at 7 here, the box must go out as
        // 8. A second row that shows a box would have to expect plus two.
        HostArgs args;
        const char* tag;
    } cases[] = {
        {"toast",
         [&] { HostClientProxy::sharedInstance()->sendMessageToHost("toast", missing); },
         "HostClientProxy.onMessageFromClient",
         {T("toast"), T("")},
         "HostClientProxy"},
        {"message box",
         [&] { MoxGameMsgBox::sharedInstance()->show(nullptr, 4, missing, "m", "OK", nullptr); },
         "MoxGameMsgBox.showMsgBox",
         {T(""), T("m"), I(MoxGameMsgBox::g_iCurrentSeqId + 1), I(4)},
         "MoxGameMsgBox"},
        {"album name",
         [&] { camera()->registerToPhotoAlbum("/shot.jpg", missing); },
         "CameraProxy.registerToPhotoAlbum",
         {T("/shot.jpg"), T("")},
         "CameraProxy"},
        {"share text",
         [&] { ShareHelper::sharedInstance()->shareImage(1, "/img.jpg", missing, nullptr); },
         "ShareHelper.shareImage",
         {I(1), T("/img.jpg"), T("")},
         "ShareHelper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fakehost::FakeHost host;
        // Created before the operation runs and separately for each row, so the captured lines
        // belong to this row alone.
        testing_support::LogCapture log;
        c.run();
        // Filtered by name, unlike in the table tests, so a row still passes if its operation
        // makes further host calls under other names.
        const auto calls = host.callsTo(c.call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, c.args);
        // Exactly one line: the null text is reported once, and the null passed as the last
        // argument of shareImage adds no line of its own. As an ASSERT it also guards the reads of
        // lines()[0] below.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].tag, c.tag);
        // Only the word "null" is required, so the message may be reworded around it; the full
        // text is printed when the check fails.
        EXPECT_NE(log.lines()[0].text.find("null"), std::string::npos) << log.lines()[0].text;
    }
}

// applyPrivateKey puts the stored key in front of a name, but setInt does not go through it: the
// host still receives the plain name.
TEST(BridgeCalls, PrivateKeyIsKeptButNotApplied) {
    fakehost::FakeHost host;
    MoxGameProperty* property = MoxGameProperty::sharedInstance();
    property->setPrivateKey("user7_");
    // "user7_" followed by "score" gives "user7_score"; this is a pure text result and is checked
    // before any host call is made.
    EXPECT_EQ(property->applyPrivateKey("score"), "user7_score");
    property->setInt("score", 3);
    // at() throws if no call was recorded, which shows up as a test failure instead of a read past
    // the end.
    EXPECT_EQ(host.calls().at(0).args.at(0), T("score"));
    // The singleton outlives this test and keeps the key, so it is set back here; otherwise a
    // later test would start with "user7_" still stored.
    property->setPrivateKey("");
}

}  // namespace
