// The native side of the JNI contract test: drives every bridge operation for the Java driver,
// records what the bridge's handlers receive, and captures the bridge's log lines.
// Texts cross between the driver and this harness as ASCII with \xHH escapes, so that the only
// UTF-16 conversions under test are the bridge's own.
#include <jni.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostChannel.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/JniHostChannel.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/bridge/MoxGameAppLaunch.h"
#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/bridge/MoxGameLocalPush.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/bridge/ShareHelper.h"
#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"

namespace {

using Args = std::vector<std::string>;

// Doubling the backslash keeps a text that already contains \x41 apart from an escaped byte. The
// loop variable is unsigned so that a byte such as 0xC3 prints as \xc3 and is not sign-extended to
// more digits.
std::string escape(const std::string& text) {
    std::string out;
    // An escape takes four characters and a terminator, so eight bytes are enough.
    char buf[8];
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Answers -1 for anything that is not a hex digit. Callers test for that before combining two
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of escape. A backslash that starts neither a pair nor a complete \xHH is copied as
// it stands, so a cut-off \x4 at the end stays three plain characters.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled backslash is consumed as a unit before the \x test. So two backslashes
        // followed by x41 give the text \x41 and not the letter A.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            // For \x4a this is 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            // Skips x and both digits. The loop's own increment accounts for the backslash.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The driver's texts are ASCII, so the VM's own UTF conversions are exact for them.
std::string fromAscii(JNIEnv* env, jstring text) {
    // A null text turns into an empty one, so operations cannot tell the two apart. Those that
    // need a null have their own convention, such as "<null>" or a left-out argument.
    if (!text) return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    // JNI answers null here when it cannot provide the characters, and there is then nothing to
    // release.
    if (!chars) return std::string();
    std::string result = unescape(chars);
    // The result is already a separate string, so the VM's buffer can go back before returning.
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

// After escaping, the text is printable ASCII without zero bytes, since a zero becomes \x00.
// Neither c_str nor the VM's modified UTF-8 can therefore shorten or alter it.
jstring toAscii(JNIEnv* env, const std::string& text) {
    return env->NewStringUTF(escape(text).c_str());
}

jobjectArray toAsciiArray(JNIEnv* env, const std::vector<std::string>& lines) {
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray array =
        env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    // Each line's local reference is dropped once the array holds the string. Otherwise the
    // references would pile up with the number of lines until the native call returns.
    for (size_t i = 0; i < lines.size(); ++i) {
        jstring line = env->NewStringUTF(escape(lines[i]).c_str());
        env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
        env->DeleteLocalRef(line);
    }
    env->DeleteLocalRef(stringClass);
    return array;
}

// The str overloads give every result a single text form for the driver. Booleans use the same
// word that toBool accepts.
std::string str(bool v) {
    return v ? "true" : "false";
}
std::string str(int32_t v) {
    return std::to_string(v);
}
std::string str(uint64_t v) {
    return std::to_string(v);
}
std::string str(double v) {
    char buf[64];
    // Seventeen significant digits are enough to identify any double exactly, so 0.1 appears as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}
// Widening a float to double is exact, so the text shows the float's real value: 0.1f appears as
// 0.10000000149011612. The driver has to compare against that form.
std::string str(float v) {
    return str(static_cast<double>(v));
}

// The driver must send a decimal number, because stol, like stoll and stod below, throws when the
// text does not start with one.
int32_t toInt(const std::string& s) {
    return static_cast<int32_t>(std::stol(s));
}
int64_t toLong(const std::string& s) {
    return std::stoll(s);
}
double toDouble(const std::string& s) {
    return std::stod(s);
}
// Only the exact word "true" counts. "1", "TRUE" and an empty text are all false.
bool toBool(const std::string& s) {
    return s == "true";
}
// "<null>" stands for a null text in the variadic calls.
const char* textOrNull(const std::string& s) {
    // The pointer refers to the caller's string, so it may be used only while that string lives.
    // The operations pass elements of their argument list, which outlives the host call.
    return s == "<null>" ? nullptr : s.c_str();
}

// Guards g_logs and g_events. Log lines can arrive from a thread other than the driver's, as in
// callFromNativeThread, so every access to the two lists takes this lock.
std::mutex g_mutex;
std::vector<std::string> g_logs;
std::vector<std::string> g_events;
// Handed to the bridge in init as the engine's task queue. Work placed here waits until the driver
// calls drain.
engine::TaskQueue g_queue;

// Every handler below reports through here, one line for each callback, so the order of the lines
// is the order in which the callbacks ran.
void event(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(line);
}

// The name begins each line, which lets the driver see which of the two registrations, tag 0 or
// tag 123123, received a report.
struct ContentHandler : MoxGameContentProxyHandler {
    explicit ContentHandler(std::string name) : name(std::move(name)) {}
    void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                            uint64_t totalBytes, DownloadState state) override {
        event(name + " " + url + " " + str(bytesSoFar) + " " + str(totalBytes) + " " +
              str(static_cast<int32_t>(state)));
    }
    std::string name;
};

// The plain box and the input box use different first words, so a result delivered through the
// wrong callback shows up in the events.
struct MsgBoxHandler : MoxGameMsgBoxHandler {
    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override {
        event("msgbox " + str(userId) + " " + str(buttonIndex));
    }
    void onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                    const std::string& text) override {
        event("input " + str(userId) + " " + str(buttonIndex) + " " + text);
    }
};

struct PatcherHandler : MoxGamePatcherHandler {
    std::string onMoxPatcherCheckToBeUpdatedFile(const std::string& path) override {
        event("patcher check " + path);
        // The prefix makes the answer differ from the argument, so the driver can tell a value
        // returned by this handler from its own path echoed back.
        return "checked:" + path;
    }
    void onMoxPatcherEventPopupClosed(bool flag) override { event("patcher closed " + str(flag)); }
    void onMoxPatcherPatchComplete() override { event("patcher complete"); }
    void onMoxPatcherDownloadStatus(float percent) override {
        // The percentage goes through the float overload, so 12.5 stays "12.5", while a value
        // without an exact binary form shows all its digits.
        event("patcher status " + str(percent));
    }
    void onMoxPatcherFirstTimeAppInstall() override { event("patcher first"); }
};

struct PlayerHandler : MoviePlayerProxyHandler {
    void onMoviePlayerPrepared(bool flag, int32_t position, int32_t duration) override {
        event("movie prepared " + str(flag) + " " + str(position) + " " + str(duration));
    }
    void onMoviePlayerPlayingInfo(bool flag, int32_t position, int32_t duration) override {
        event("movie playing " + str(flag) + " " + str(position) + " " + str(duration));
    }
    void onMoviePlayerComplete() override { event("movie complete"); }
    void onMoviePlayerError() override { event("movie error"); }
    // The bytes need not end in a zero, so the text is built from the given length. Unprintable
    // bytes survive in the event because takeEvents escapes them on the way out.
    void onScreenShotReceived(const uint8_t* bytes, size_t length) override {
        event("movie shot " + std::to_string(length) + " " +
              std::string(reinterpret_cast<const char*>(bytes), length));
    }
};

struct CameraHandler : CameraProxyHandler {
    void onCameraProxyState(int32_t state) override { event("camera state " + str(state)); }
    void onCameraProxyCaptureComplete(const std::string& path, bool success,
                                      const std::string& text) override {
        // The path, the flag and the text are joined by spaces without quoting, so the driver has
        // to compare whole lines rather than split them.
        event("camera capture " + path + " " + str(success) + " " + text);
    }
    void onCameraProxyRegisterPhotoAlbumComplete(const std::string& path, int32_t result) override {
        event("camera album " + path + " " + str(result));
    }
};

struct ShareHandler : ShareHelperHandler {
    void onShareImageResult(int32_t result) override { event("share " + str(result)); }
};

struct HostHandler : HostClientProxyHandler {
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override {
        event("host " + name + " " + data);
    }
};

// Never destroyed: the handlers live as long as the library.
ContentHandler* g_content0 = new ContentHandler("content0");
// The number in the name repeats the tag used for this handler in init; the two have to be changed
// together.
ContentHandler* g_contentMore = new ContentHandler("content123123");
MsgBoxHandler* g_msgBox = new MsgBoxHandler();
PatcherHandler* g_patcher = new PatcherHandler();
PlayerHandler* g_player = new PlayerHandler();
CameraHandler* g_camera = new CameraHandler();
ShareHandler* g_share = new ShareHandler();
HostHandler* g_host = new HostHandler();

// Takes the six fields by position. at throws when the driver sends fewer, so a short argument
// list cannot pass as empty fields.
MoxGameAppLaunch::AppLaunchInfo launchInfo(const Args& a) {
    MoxGameAppLaunch::AppLaunchInfo info;
    info.storeName = a.at(0);
    info.packageName = a.at(1);
    info.url = a.at(2);
    info.storeId = a.at(3);
    info.source = a.at(4);
    info.sourceDetail = a.at(5);
    return info;
}

std::string showBox(MoxGameMsgBox::Type type, const Args& a) {
    // userId, title, message, then up to three button labels.
    std::vector<const char*> b(3, nullptr);
    // Copies at most three labels and leaves the other slots null. For 5, T, M, OK the slots are
    // OK, null, null, so the label list passed on ends after the first button. The pointers refer
    // to strings in a, which outlives the call.
    for (size_t i = 3; i < a.size() && i < 6; ++i)
        b[i - 3] = a[i].c_str();
    auto* box = MoxGameMsgBox::sharedInstance();
    const int32_t userId = toInt(a.at(0));
    const int32_t seq =
        type == MoxGameMsgBox::TYPE_INPUTBOX
            ? box->showInputBox(g_msgBox, userId, a.at(1), a.at(2), b[0], b[1], b[2], nullptr)
            : box->show(g_msgBox, userId, a.at(1), a.at(2), b[0], b[1], b[2], nullptr);
    // This is only the number the call answers at once. The user's choice comes later through
    // g_msgBox and is read with takeEvents.
    return str(seq);
}

using Op = std::function<std::string(const Args&)>;

// Maps the "Class.method" names used by the driver to calls on the bridge. The table is built on
// the first call and not changed afterwards, so later calls only look things up.
const std::map<std::string, Op>& operations() {
    static const std::map<std::string, Op> ops = [] {
        std::map<std::string, Op> m;
        // These pointers are locals of the building function. The lambdas capture them by value,
        // because they run long after that function has returned.
        auto* content = MoxGameContentProxy::sharedInstance();
        auto* props = MoxGameProperty::sharedInstance();
        auto* utils = MoxGameUtils::sharedInstance();
        auto* launch = MoxGameAppLaunch::sharedInstance();
        auto* push = MoxGameLocalPush::sharedInstance();
        auto* patcher = MoxGamePatcher::sharedInstance();
        auto* movie = MoviePlayerProxy::sharedInstance();
        auto* camera = CameraProxy::sharedInstance();
        auto* share = ShareHelper::sharedInstance();
        auto* host = HostClientProxy::sharedInstance();
        // The answer of operations that return nothing. The driver gets an empty text for them,
        // the same as for a getter whose result is empty.
        const std::string none;

        // Unlike download below, this form takes no tag, so the driver can exercise both ways of
        // starting a download.
        m["MoxGameContentProxy._download"] = [=](const Args& a) {
            return str(content->_download(a.at(0), a.at(1), toBool(a.at(2))));
        };
        m["MoxGameContentProxy.download"] = [=](const Args& a) {
            return str(content->download(a.at(0), a.at(1), toBool(a.at(2)), toInt(a.at(3))));
        };
        m["MoxGameContentProxy.cancelDownload"] = [=](const Args& a) {
            return str(content->cancelDownload(a.at(0)));
        };
        m["MoxGameContentProxy.deleteFile"] = [=](const Args& a) {
            return str(content->deleteFile(a.at(0)));
        };
        m["MoxGameContentProxy.getDownloadedSize"] = [=](const Args& a) {
            return str(content->getDownloadedSize(a.at(0)));
        };
        m["MoxGameContentProxy.getFreeSpace"] = [=](const Args&) {
            return str(content->getFreeSpace());
        };
        m["MoxGameContentProxy.getFilePathFromUrl"] = [=](const Args& a) {
            return content->getFilePathFromUrl(a.at(0));
        };
        m["MoxGameContentProxy.getContentSize"] = [=](const Args& a) {
            return str(content->getContentSize(a.at(0)));
        };
        m["MoxGameContentProxy.setHandlerCallbackFrequency"] = [=](const Args& a) {
            content->setHandlerCallbackFrequency(toInt(a.at(0)));
            return none;
        };
        // The size is read as a 64-bit number, so the driver can ask for more than 4 GB.
        m["MoxGameContentProxy.checkFreeSpace"] = [=](const Args& a) {
            return str(content->checkFreeSpace(toLong(a.at(0))));
        };
        // The number of arguments chooses the overload: none cancels without naming a tag, one
        // cancels the downloads of that tag.
        m["MoxGameContentProxy.cancelAllDownloads"] = [=](const Args& a) {
            return a.empty() ? str(content->cancelAllDownloads())
                             : str(content->cancelAllDownloads(toInt(a.at(0))));
        };

        m["MoxGameProperty.setBool"] = [=](const Args& a) {
            props->setBool(a.at(0), toBool(a.at(1)));
            return none;
        };
        m["MoxGameProperty.setString"] = [=](const Args& a) {
            props->setString(a.at(0), a.at(1));
            return none;
        };
        m["MoxGameProperty.setInt"] = [=](const Args& a) {
            props->setInt(a.at(0), toInt(a.at(1)));
            return none;
        };
        m["MoxGameProperty.setDouble"] = [=](const Args& a) {
            props->setDouble(a.at(0), toDouble(a.at(1)));
            return none;
        };
        // In the four getters the second argument is the caller's default. It takes part in the
        // call, so the driver can check what becomes of it.
        m["MoxGameProperty.getBool"] = [=](const Args& a) {
            return str(props->getBool(a.at(0), toBool(a.at(1))));
        };
        m["MoxGameProperty.getString"] = [=](const Args& a) {
            return props->getString(a.at(0), a.at(1));
        };
        m["MoxGameProperty.getInt"] = [=](const Args& a) {
            return str(props->getInt(a.at(0), toInt(a.at(1))));
        };
        m["MoxGameProperty.getDouble"] = [=](const Args& a) {
            return str(props->getDouble(a.at(0), toDouble(a.at(1))));
        };

        m["MoxGameUtils.timeFrom1970"] = [=](const Args&) { return str(utils->timeFrom1970()); };
        m["MoxGameUtils.getNetworkState"] = [=](const Args&) {
            return str(utils->getNetworkState());
        };
        m["MoxGameUtils.getUniqueDeviceId"] = [=](const Args&) {
            return utils->getUniqueDeviceId();
        };
        m["MoxGameUtils.getAppVersion"] = [=](const Args&) { return utils->getAppVersion(); };
        m["MoxGameUtils.getOSVersion"] = [=](const Args&) { return utils->getOSVersion(); };
        m["MoxGameUtils.getCountryCode"] = [=](const Args&) { return utils->getCountryCode(); };
        // The delta travels as decimal text and is turned into an int here, so a negative one such
        // as -3600 works too.
        m["MoxGameUtils.getLocalTimeWithDelta"] = [=](const Args& a) {
            return utils->getLocalTimeWithDelta(toInt(a.at(0)));
        };
        m["MoxGameUtils.convertTimeFrom1970Time"] = [=](const Args& a) {
            return utils->convertTimeFrom1970Time(toDouble(a.at(0)));
        };
        m["MoxGameUtils.getTimeZoneOffsetInSec"] = [=](const Args&) {
            return str(utils->getTimeZoneOffsetInSec());
        };
        m["MoxGameUtils.getElapsedTimeInSec"] = [=](const Args& a) {
            return str(utils->getElapsedTimeInSec(a.at(0), a.at(1)));
        };
        m["MoxGameUtils.getTimeWithDelta"] = [=](const Args& a) {
            return utils->getTimeWithDelta(a.at(0), toInt(a.at(1)));
        };
        m["MoxGameUtils.terminateApp"] = [=](const Args&) {
            utils->terminateApp();
            return none;
        };
        m["MoxGameUtils.sendCSEmail"] = [=](const Args& a) {
            return str(utils->sendCSEmail(a.at(0), a.at(1), a.at(2), toBool(a.at(3))));
        };
        m["MoxGameUtils.openWebPage"] = [=](const Args& a) {
            utils->openWebPage(a.at(0));
            return none;
        };
        m["MoxGameUtils.getIsTVMode"] = [=](const Args&) { return str(utils->getIsTVMode()); };
        m["MoxGameUtils.getDevice"] = [=](const Args&) { return utils->getDevice(); };

        m["MoxGameWebLog.log"] = [=](const Args& a) {
            // event, then up to two pairs; "<null>" is a null text.
            std::vector<const char*> p(5, nullptr);
            // Argument 1 goes to p[0] and argument 5 to p[4]; later ones are ignored. For e, k, v
            // the call receives e, k, v and then only nulls.
            for (size_t i = 1; i < a.size() && i < 6; ++i)
                p[i - 1] = textOrNull(a[i]);
            // The closing null is always passed, so the list has an end even when all five slots
            // are filled.
            MoxGameWebLog::sharedInstance()->log(textOrNull(a.at(0)), p[0], p[1], p[2], p[3], p[4],
                                                 nullptr);
            return none;
        };

        // Nothing is captured here, since showBox fetches the message box instance itself and
        // receives the kind of box as its argument.
        m["MoxGameMsgBox.show"] = [](const Args& a) {
            return showBox(MoxGameMsgBox::TYPE_MSGBOX, a);
        };
        m["MoxGameMsgBox.showInputBox"] = [](const Args& a) {
            return showBox(MoxGameMsgBox::TYPE_INPUTBOX, a);
        };

        m["MoxGameAppLaunch.isInstalled"] = [=](const Args& a) {
            return str(launch->isInstalled(launchInfo(a)));
        };
        m["MoxGameAppLaunch.runApp"] = [=](const Args& a) {
            return str(launch->runApp(launchInfo(a)));
        };
        m["MoxGameAppLaunch.getProperPkgName"] = [=](const Args& a) {
            return launch->getProperPkgName(launchInfo(a));
        };
        m["MoxGameAppLaunch.installApp"] = [=](const Args& a) {
            return str(launch->installApp(launchInfo(a)));
        };

        m["MoxGameLocalPush.addLocalPush"] = [=](const Args& a) {
            // All eight fields must be sent, in this order, with empty texts for unused extras.
            // Only the fourth is converted to a number.
            MoxGameLocalPushItem item;
            item.key = a.at(0);
            item.fireTime = a.at(1);
            item.message = a.at(2);
            item.number = toInt(a.at(3));
            item.extra1 = a.at(4);
            item.extra2 = a.at(5);
            item.extra3 = a.at(6);
            item.extra4 = a.at(7);
            push->addLocalPush(item);
            return none;
        };
        m["MoxGameLocalPush.removeAllLocalPushes"] = [=](const Args&) {
            push->removeAllLocalPushes();
            return none;
        };
        m["MoxGameLocalPush.removeLocalPush"] = [=](const Args& a) {
            push->removeLocalPush(a.at(0));
            return none;
        };

        m["MoxGamePatcher.initPatcher"] = [=](const Args& a) {
            patcher->initPatcher(a.at(0), a.at(1));
            return none;
        };
        m["MoxGamePatcher.getPatchFilePath"] = [=](const Args& a) {
            return patcher->getPatchFilePath(a.at(0));
        };
        m["MoxGamePatcher.getListConfig"] = [=](const Args&) { return patcher->getListConfig(); };
        m["MoxGamePatcher.showEvents"] = [=](const Args&) {
            patcher->showEvents();
            return none;
        };
        m["MoxGamePatcher.calcMD5"] = [=](const Args& a) { return patcher->calcMD5(a.at(0)); };
        m["MoxGamePatcher.isPatchFileExist"] = [=](const Args& a) {
            return str(patcher->isPatchFileExist(a.at(0)));
        };
        m["MoxGamePatcher.getTextDataFromUrl"] = [=](const Args& a) {
            return patcher->getTextDataFromUrl(a.at(0));
        };
        m["MoxGamePatcher.setStartWithoutVersionInfo"] = [=](const Args& a) {
            patcher->setStartWithoutVersionInfo(toBool(a.at(0)));
            return none;
        };
        // Anything other than "true" removes the handler, which lets the driver see what the
        // bridge answers without one. It stays removed until a call with "true" puts g_patcher
        // back.
        m["MoxGamePatcher.setHandlerImpl"] = [=](const Args& a) {
            patcher->setHandlerImpl(toBool(a.at(0)) ? g_patcher : nullptr);
            return none;
        };

        m["MoviePlayerProxy.startMoviePlayer"] = [=](const Args&) {
            movie->startMoviePlayer();
            return none;
        };
        m["MoviePlayerProxy.endMoviePlayer"] = [=](const Args&) {
            movie->endMoviePlayer();
            return none;
        };
        m["MoviePlayerProxy.play"] = [=](const Args&) {
            movie->play();
            return none;
        };
        m["MoviePlayerProxy.pause"] = [=](const Args&) {
            movie->pause();
            return none;
        };
        // The position is passed on as an int exactly as sent, with no range check, so
        // out-of-range values can be tried as well.
        m["MoviePlayerProxy.seek"] = [=](const Args& a) {
            movie->seek(toInt(a.at(0)));
            return none;
        };
        m["MoviePlayerProxy.loadMovie"] = [=](const Args& a) {
            movie->loadMovie(a.at(0));
            return none;
        };
        m["MoviePlayerProxy.loadMovieNPK"] = [=](const Args& a) {
            movie->loadMovieNPK(a.at(0), a.at(1), a.at(2));
            return none;
        };
        m["MoviePlayerProxy.setViewMode"] = [=](const Args& a) {
            movie->setViewMode(toInt(a.at(0)));
            return none;
        };

        m["CameraProxy.initCamera"] = [=](const Args& a) {
            CameraProxyInitParam param;
            // The four numbers are parsed as doubles and narrowed to float. Values such as 0.5
            // stay exact, while 0.1 reaches the bridge as the nearest float.
            param.left = static_cast<float>(toDouble(a.at(0)));
            param.top = static_cast<float>(toDouble(a.at(1)));
            param.width = static_cast<float>(toDouble(a.at(2)));
            param.height = static_cast<float>(toDouble(a.at(3)));
            param.flag = toBool(a.at(4));
            camera->initCamera(param);
            return none;
        };
        m["CameraProxy.startCamera"] = [=](const Args&) {
            camera->startCamera();
            return none;
        };
        m["CameraProxy.endCamera"] = [=](const Args&) {
            camera->endCamera();
            return none;
        };
        m["CameraProxy.switchFace"] = [=](const Args&) {
            camera->switchFace();
            return none;
        };
        m["CameraProxy.capture"] = [=](const Args& a) {
            // A call without arguments passes a null pointer, which is distinct from the empty
            // text that one empty argument gives.
            camera->capture(a.empty() ? nullptr : a[0].c_str());
            return none;
        };
        m["CameraProxy.registerToPhotoAlbum"] = [=](const Args& a) {
            camera->registerToPhotoAlbum(a.at(0), a.at(1));
            return none;
        };

        m["ShareHelper.checkShareTarget"] = [=](const Args& a) {
            return str(share->checkShareTarget(toInt(a.at(0))));
        };
        m["ShareHelper.shareImage"] = [=](const Args& a) {
            // The handler goes along with each call instead of being registered in init, and its
            // answer appears later as a "share" event.
            share->shareImage(toInt(a.at(0)), a.at(1), a.at(2), g_share);
            return none;
        };

        m["HostClientProxy.sendMessageToHost"] = [=](const Args& a) {
            host->sendMessageToHost(a.at(0), a.at(1));
            return none;
        };

        // A host call straight through the JNI channel: class, method, signature, then
        // arguments as type letter + value ("I5", "Ttext").
        m["raw"] = [](const Args& a) {
            bridge::HostArgs args;
            // The first three entries are the class, the method and the signature, so the call's
            // own arguments start at index 3.
            for (size_t i = 3; i < a.size(); ++i) {
                // Drops the type letter: "I5" gives 5 and a lone "T" gives an empty text. An entry
                // must have at least that letter, because at(0) throws on an empty one.
                const std::string v = a[i].substr(1);
                switch (a[i].at(0)) {
                    case 'Z':
                        args.push_back(bridge::HostValue::ofBool(toBool(v)));
                        break;
                    case 'I':
                        args.push_back(bridge::HostValue::ofInt(toInt(v)));
                        break;
                    case 'J':
                        args.push_back(bridge::HostValue::ofLong(toLong(v)));
                        break;
                    case 'D':
                        args.push_back(bridge::HostValue::ofDouble(toDouble(v)));
                        break;
                    // Covers "T" and any letter not listed above, all sent as text. There is no
                    // letter for a float argument.
                    default:
                        args.push_back(bridge::HostValue::ofText(v));
                        break;
                }
            }
            // Uses the JNI channel directly, and the signature comes from the driver. That makes
            // it possible to try mismatched signatures and unknown methods that the typed
            // operations never produce.
            auto result = bridge::JniHostChannel::instance()->callStatic(
                a.at(0).c_str(), a.at(1).c_str(), a.at(2).c_str(), args);
            // A failed call is visible here as "failed", whereas the typed operations turn it into
            // their default value. On success the result's description follows "ok ".
            return result ? "ok " + result->describe() : std::string("failed");
        };
        return m;
    }();
    return ops;
}

}  // namespace

// Builds the symbol name by which the VM finds a native method: Java, package, class and method
// joined by underscores. The names must match the Java class exactly, and extern "C" below keeps
// C++ from changing them.
#define HARNESS(name) Java_com_numbaroo_hosttest_Harness_##name

extern "C" {

// Has to run before the other entry points, since it connects the log sink, the task queue and the
// handlers whose output they collect.
JNIEXPORT void JNICALL HARNESS(init)(JNIEnv*, jclass) {
    engine::setLogLevel(engine::LogLevel::Debug);
    // Installed before any bridge object is touched below, so their first log lines are captured
    // too. The sink may be called on any thread and therefore takes the lock. A line reads as the
    // level, the tag, a colon and the text.
    engine::setLogSink([](engine::LogLevel level, const std::string& tag, const std::string& text) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_logs.push_back(std::string(engine::logLevelName(level)) + " " + tag + ": " + text);
    });
    // The driver's thread plays the engine thread.
    bridge::setEngineTaskQueue(&g_queue);
    // The two registrations let the driver check routing: a download started with tag 123123
    // reports to the second handler, one without a tag to the first.
    MoxGameContentProxy::sharedInstance()->addHandler(g_content0, 0);
    MoxGameContentProxy::sharedInstance()->addHandler(g_contentMore, 123123);
    MoxGamePatcher::sharedInstance()->setHandlerImpl(g_patcher);
    MoviePlayerProxy::sharedInstance()->setHandler(g_player);
    CameraProxy::sharedInstance()->setHandler(g_camera);
    // The message box and share handlers are missing from this list because they are passed with
    // each call instead.
    HostClientProxy::sharedInstance()->addHandler(g_host);
}

// The single entry for all operations: decodes the name and arguments, runs the operation on the
// calling thread and returns its text escaped. Events caused by the call have to be fetched
// separately.
JNIEXPORT jstring JNICALL HARNESS(call)(JNIEnv* env, jclass, jstring op, jobjectArray args) {
    const std::string name = fromAscii(env, op);
    Args values;
    // A null array counts as no arguments, so the driver may leave it out for operations that take
    // none.
    const jsize count = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto arg = static_cast<jstring>(env->GetObjectArrayElement(args, i));
        values.push_back(fromAscii(env, arg));
        // Frees the reference in each round, so a long argument list does not fill the VM's local
        // reference table.
        env->DeleteLocalRef(arg);
    }
    auto it = operations().find(name);
    // An unknown name is answered with a readable text, so a typing error in the driver shows up
    // as a mismatch that names the operation.
    if (it == operations().end()) return toAscii(env, "no such operation " + name);
    return toAscii(env, it->second(values));
}

JNIEXPORT jobjectArray JNICALL HARNESS(takeLogs)(JNIEnv* env, jclass) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The swap empties the shared list in one step, so each line is handed out once. The lock
        // is released before the JNI work that follows, and logging threads do not wait for it.
        lines.swap(g_logs);
    }
    return toAsciiArray(env, lines);
}

JNIEXPORT jobjectArray JNICALL HARNESS(takeEvents)(JNIEnv* env, jclass) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Works like takeLogs. Callbacks that wait in the task queue are not in this list until
        // drain has run them, so the driver has to drain first.
        lines.swap(g_events);
    }
    return toAsciiArray(env, lines);
}

JNIEXPORT jint JNICALL HARNESS(drain)(JNIEnv*, jclass) {
    // Runs the waiting tasks on the calling thread, which must be the driver's, as that thread
    // stands in for the engine's. The count is passed back as the Java int.
    return static_cast<jint>(g_queue.drain());
}

// Two host calls from a thread that native code starts: both must reach the host (its
// classes are not visible to such a thread's class loader) and the thread must stay attached
// between them; the driver checks that the thread is detached once it has ended.
JNIEXPORT jstring JNICALL HARNESS(callFromNativeThread)(JNIEnv* env, jclass) {
    JavaVM* vm = bridge::JavaVmHolder::getJavaVM();
    std::string report;
    // The lambda works with locals by reference, which is sound only because join comes before the
    // function returns. It must not use env, since a JNIEnv belongs to the thread it was given to.
    std::thread worker([&] {
        // The VM does not know this thread yet, so the first call has to attach it.
        const int32_t first = MoxGameUtils::sharedInstance()->getNetworkState();
        JNIEnv* threadEnv = nullptr;
        // GetEnv only asks and never attaches, so the probe does not change what it measures. It
        // has to sit between the two calls, and a missing VM reads as detached.
        const bool attached =
            vm && vm->GetEnv(reinterpret_cast<void**>(&threadEnv), JNI_VERSION_1_4) == JNI_OK;
        const int32_t second = MoxGameUtils::sharedInstance()->getNetworkState();
        // A report such as "2 attached 2" means that both calls reached a host answering 2 and
        // that the thread stayed attached in between.
        report = str(first) + " " + (attached ? "attached" : "detached") + " " + str(second);
    });
    // After this the thread has ended and report can be read without a lock. It also means that
    // the driver's check for a detached thread comes after the thread's exit.
    worker.join();
    return toAscii(env, report);
}

}  // extern "C"
