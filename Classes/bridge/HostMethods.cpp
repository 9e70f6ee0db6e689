// The host's method table. Adding a host method means a row here, and the Java declaration,
// test host class and contract-test row that docs/bridge.md lists.
#include "Classes/bridge/HostMethods.h"

#include <cstring>
#include <iterator>

namespace bridge {

namespace {

#define STR "Ljava/lang/String;"

// Every static method the host offers, as the host declares them.
const HostMethod kMethods[] = {
    {"MoxGameContentProxy", "download", "(" STR STR "Z)Z"},
    {"MoxGameContentProxy", "cancelDownload", "(" STR ")Z"},
    {"MoxGameContentProxy", "deleteFile", "(" STR ")Z"},
    {"MoxGameContentProxy", "getDonwloadedSize", "(" STR ")I"},
    {"MoxGameContentProxy", "getFreeSpace", "()J"},
    {"MoxGameContentProxy", "getFilePathFromUrl", "(" STR ")" STR},
    {"MoxGameContentProxy", "getContentSize", "(" STR ")I"},
    {"MoxGameContentProxy", "setHandlerCallbackFrequency", "(I)V"},
    {"MoxGameContentProxy", "checkFreeSpace", "(J)Z"},
    {"MoxGameContentProxy", "cancelAllDownloads", "()Z"},

    {"MoxGameProperty", "setBool", "(" STR "Z)V"},
    {"MoxGameProperty", "setString", "(" STR STR ")V"},
    {"MoxGameProperty", "setInt", "(" STR "I)V"},
    {"MoxGameProperty", "setDouble", "(" STR "D)V"},
    {"MoxGameProperty", "getBool", "(" STR "Z)Z"},
    {"MoxGameProperty", "getString", "(" STR STR ")" STR},
    {"MoxGameProperty", "getInt", "(" STR "I)I"},
    {"MoxGameProperty", "getDouble", "(" STR "D)D"},

    {"MoxGameUtils", "timeFrom1970", "()D"},
    {"MoxGameUtils", "getNetworkState", "()I"},
    {"MoxGameUtils", "getUniqueDeviceId", "()" STR},
    {"MoxGameUtils", "getAppVersion", "()" STR},
    {"MoxGameUtils", "getOSVersion", "()" STR},
    {"MoxGameUtils", "getCountryCode", "()" STR},
    {"MoxGameUtils", "getLocalTimeWithDelta", "(I)" STR},
    {"MoxGameUtils", "convertTimeFrom1970Time", "(D)" STR},
    {"MoxGameUtils", "getTimeZoneOffsetInSec", "()I"},
    {"MoxGameUtils", "getElapsedTimeInSec", "(" STR STR ")I"},
    {"MoxGameUtils", "getTimeWithDelta", "(" STR "I)" STR},
    {"MoxGameUtils", "terminateApp", "()V"},
    {"MoxGameUtils", "sendCSEmail", "(" STR STR STR "Z)Z"},
    {"MoxGameUtils", "openWebPage", "(" STR ")V"},
    {"MoxGameUtils", "getIsTVMode", "()Z"},
    {"MoxGameUtils", "getDevice", "()" STR},

    {"MoxGameWebLog", "addLogArgs", "(" STR STR ")V"},
    {"MoxGameWebLog", "sendLog", "(" STR ")V"},

    {"MoxGameMsgBox", "reset", "()V"},
    {"MoxGameMsgBox", "addBtn", "(" STR ")V"},
    {"MoxGameMsgBox", "showMsgBox", "(" STR STR "II)V"},
    {"MoxGameMsgBox", "showMsgInputBox", "(" STR STR "II)V"},

    {"MoxGameAppLaunch", "isInstalled", "(" STR STR ")Z"},
    {"MoxGameAppLaunch", "runApp", "(" STR STR ")Z"},
    {"MoxGameAppLaunch", "getProperPkgName", "(" STR STR ")" STR},
    {"MoxGameAppLaunch", "installApp", "(" STR STR STR STR ")Z"},

    {"MoxGameLocalPush", "addLocalPush", "(" STR STR STR "I" STR ")V"},
    {"MoxGameLocalPush", "removeAllLocalPushes", "()V"},
    {"MoxGameLocalPush", "removeLocalPush", "(" STR ")V"},

    {"MoxGamePatcher", "initPatcher", "(" STR STR ")V"},
    {"MoxGamePatcher", "getPatchFilePath", "(" STR ")" STR},
    {"MoxGamePatcher", "getListConfig", "()" STR},
    {"MoxGamePatcher", "showEvents", "()V"},
    {"MoxGamePatcher", "calcMD5", "(" STR ")" STR},
    {"MoxGamePatcher", "isPatchFileExist", "(" STR ")Z"},
    {"MoxGamePatcher", "getTextDataFromUrl", "(" STR ")" STR},
    {"MoxGamePatcher", "setStartWithoutVersionInfo", "(Z)V"},

    {"MoviePlayerProxy", "startMoviePlayer", "()V"},
    {"MoviePlayerProxy", "endMoviePlayer", "()V"},
    {"MoviePlayerProxy", "play", "()V"},
    {"MoviePlayerProxy", "pause", "()V"},
    {"MoviePlayerProxy", "seek", "(I)V"},
    {"MoviePlayerProxy", "loadMovie", "(" STR ")V"},
    {"MoviePlayerProxy", "loadMovieNPK", "(" STR STR STR ")V"},
    {"MoviePlayerProxy", "setViewMode", "(I)V"},

    {"CameraProxy", "initCamera", "(FFFFZ)V"},
    {"CameraProxy", "startCamera", "()V"},
    {"CameraProxy", "endCamera", "()V"},
    {"CameraProxy", "switchFace", "()V"},
    {"CameraProxy", "capture", "(" STR ")V"},
    {"CameraProxy", "registerToPhotoAlbum", "(" STR STR ")V"},

    {"ShareHelper", "checkShareTarget", "(I)Z"},
    {"ShareHelper", "shareImage", "(I" STR STR ")V"},

    {"HostClientProxy", "onMessageFromClient", "(" STR STR ")V"},
};

#undef STR

}  // namespace

// Hands out the table itself, not a copy. It has no end marker, so a caller that walks it needs
// the count; one that wants only the first row may pass null.
const HostMethod* hostMethods(size_t* count) {
    // Taken from the array's type, so a new row is counted without another edit.
    if (count) *count = std::size(kMethods);
    return kMethods;
}

// Scans the rows in order and returns the first match. Names are compared letter by letter,
// getDonwloadedSize included, so a spelling changed in only the table or only the caller no longer
// matches. The return type counts too: MoxGameUtils, getDevice with "()V" gives null, because its
// row ends in the string type.
const HostMethod* findHostMethod(const char* hostClass, const char* method, const char* signature) {
    // strcmp must not be given null, so an incomplete query is answered as not found.
    if (!hostClass || !method || !signature) return nullptr;
    for (const HostMethod& row : kMethods) {
        // strcmp yields 0 for equal texts, hence the negations. A different class name ends the
        // test early, so the other two texts are compared only for rows of the right class.
        if (!std::strcmp(hostClass, row.hostClass) && !std::strcmp(method, row.method) &&
            !std::strcmp(signature, row.signature)) {
            // The loop variable is a reference, so this address points into the static table. With
            // a by-value loop variable it would dangle after the return.
            return &row;
        }
    }
    // An unknown class, an unknown method and a wrong signature all end here; the caller cannot
    // tell them apart.
    return nullptr;
}

}  // namespace bridge
