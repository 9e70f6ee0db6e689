// The JNI contract test: drives every bridge operation from a real VM against the Java host
// classes, checks what the host received and what the bridge answered (also when the host
// throws or a method is missing), and calls every native entry point.
package com.numbaroo.hosttest;

import com.numbaroo.host.CameraProxy;
import com.numbaroo.host.HostClientProxy;
import com.numbaroo.host.HostScript;
import com.numbaroo.host.MoviePlayerProxy;
import com.numbaroo.host.MoxGameContentProxy;
import com.numbaroo.host.MoxGameMsgBox;
import com.numbaroo.host.MoxGamePatcher;
import com.numbaroo.host.ShareHelper;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;

public final class ContractTest {
    private static int passed;
    private static int failed;

    private ContractTest() {}

    static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL: " + what);
        }
    }

    static void expectEq(Object expected, Object actual, String what) {
        check(Objects.deepEquals(expected, actual),
                what + ": expected <" + show(expected) + "> but was <" + show(actual) + ">");
    }

    static String show(Object value) {
        if (value instanceof Object[]) return Arrays.deepToString((Object[]) value);
        return String.valueOf(value);
    }

    // The harness's form of a text: its UTF-8 bytes, \xHH outside printable ASCII.
    static String esc(String text) {
        StringBuilder out = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
            int c = b & 0xff;
            if (c == '\\') {
                out.append("\\\\");
            } else if (c >= 0x20 && c < 0x7f) {
                out.append((char) c);
            } else {
                out.append(String.format("\\x%02x", c));
            }
        }
        return out.toString();
    }

    static String call(String op, String... args) { return Harness.call(op, args); }

    static String[] A(String... a) { return a; }

    static Object[] O(Object... a) { return a; }

    // The one host call the last operation made.
    static void expectOneCall(String what, String name, Object[] args) {
        List<HostScript.Call> calls = HostScript.take();
        if (calls.size() != 1) {
            check(false, what + ": expected one host call, got " + calls.size());
            return;
        }
        expectEq(name, calls.get(0).name, what + " method");
        expectEq(args, calls.get(0).args, what + " arguments");
    }

    static void expectCalls(String what, Object[]... expected) {
        List<HostScript.Call> calls = HostScript.take();
        Object[][] actual = new Object[calls.size()][];
        for (int i = 0; i < calls.size(); i++) {
            Object[] row = new Object[calls.get(i).args.length + 1];
            row[0] = calls.get(i).name;
            System.arraycopy(calls.get(i).args, 0, row, 1, calls.get(i).args.length);
            actual[i] = row;
        }
        expectEq(expected, actual, what);
    }

    static void expectEvents(String what, String... expected) {
        expectEq(expected, Harness.takeEvents(), what);
    }

    static boolean logged(String fragment) {
        for (String line : Harness.takeLogs()) {
            if (line.contains(fragment)) return true;
        }
        return false;
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("numbaroo_bridge_jnitest");
        Harness.init();
        try {
            ClassLoader.getSystemClassLoader().loadClass("com.numbaroo.host.MoxGameUtils");
            check(false, "the system class loader must not see the host classes");
        } catch (ClassNotFoundException expected) {
            passed++;
        }

        nativeThread();
        everyOperation();
        hostFailures();
        texts();
        analyticsAndMessageBoxes();
        entryPoints();
        offEngineThread();

        Harness.takeLogs();
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    // First, before this thread has made any call: the classes must come from JNI_OnLoad.
    static void nativeThread() throws InterruptedException {
        expectEq("7 attached 7", Harness.callFromNativeThread(), "native thread calls");
        List<HostScript.Call> calls = HostScript.take();
        expectEq(2, calls.size(), "native thread call count");
        if (calls.size() != 2) return;
        Thread worker = calls.get(0).thread;
        check(worker == calls.get(1).thread, "the thread stays attached between calls");
        check(worker != Thread.currentThread(), "the calls came from the native thread");
        for (int i = 0; i < 200 && worker.isAlive(); i++) Thread.sleep(10);
        check(!worker.isAlive(), "the bridge detaches the thread it attached when it ends");
    }

    static final Object[][] OPERATIONS = {
        // op, its arguments, host method, the arguments the host receives, answer, result
        {"MoxGameContentProxy._download", A("u1", "sum", "true"), "MoxGameContentProxy.download",
            O("u1", "sum", true), false, "false"},
        {"MoxGameContentProxy.cancelDownload", A("u1"), "MoxGameContentProxy.cancelDownload",
            O("u1"), null, "true"},
        {"MoxGameContentProxy.deleteFile", A("u1"), "MoxGameContentProxy.deleteFile", O("u1"),
            null, "true"},
        {"MoxGameContentProxy.getDownloadedSize", A("u1"), "MoxGameContentProxy.getDonwloadedSize",
            O("u1"), 1234, "1234"},
        {"MoxGameContentProxy.getFreeSpace", A(), "MoxGameContentProxy.getFreeSpace", O(),
            6000000000L, "6000000000"},
        {"MoxGameContentProxy.getFilePathFromUrl", A("u1"),
            "MoxGameContentProxy.getFilePathFromUrl", O("u1"), "/data/u1", "/data/u1"},
        {"MoxGameContentProxy.getContentSize", A("u1"), "MoxGameContentProxy.getContentSize",
            O("u1"), 77, "77"},
        {"MoxGameContentProxy.setHandlerCallbackFrequency", A("3"),
            "MoxGameContentProxy.setHandlerCallbackFrequency", O(3), null, ""},
        {"MoxGameContentProxy.checkFreeSpace", A("6000000000"),
            "MoxGameContentProxy.checkFreeSpace", O(6000000000L), null, "true"},
        {"MoxGameContentProxy.cancelAllDownloads", A(), "MoxGameContentProxy.cancelAllDownloads",
            O(), false, "false"},
        {"MoxGameProperty.setBool", A("k", "true"), "MoxGameProperty.setBool", O("k", true), null,
            ""},
        {"MoxGameProperty.setString", A("k", "v"), "MoxGameProperty.setString", O("k", "v"), null,
            ""},
        {"MoxGameProperty.setInt", A("k", "-9"), "MoxGameProperty.setInt", O("k", -9), null, ""},
        {"MoxGameProperty.setDouble", A("k", "2.5"), "MoxGameProperty.setDouble", O("k", 2.5),
            null, ""},
        {"MoxGameProperty.getBool", A("k", "false"), "MoxGameProperty.getBool", O("k", false),
            null, "true"},
        {"MoxGameProperty.getString", A("k", "d"), "MoxGameProperty.getString", O("k", "d"), "v",
            "v"},
        {"MoxGameProperty.getInt", A("k", "5"), "MoxGameProperty.getInt", O("k", 5), 8, "8"},
        {"MoxGameProperty.getDouble", A("k", "5"), "MoxGameProperty.getDouble", O("k", 5.0), 0.25,
            "0.25"},
        {"MoxGameUtils.timeFrom1970", A(), "MoxGameUtils.timeFrom1970", O(), 1.7e9, "1700000000"},
        {"MoxGameUtils.getNetworkState", A(), "MoxGameUtils.getNetworkState", O(), 3, "3"},
        {"MoxGameUtils.getUniqueDeviceId", A(), "MoxGameUtils.getUniqueDeviceId", O(), "dev",
            "dev"},
        {"MoxGameUtils.getAppVersion", A(), "MoxGameUtils.getAppVersion", O(), "1.2", "1.2"},
        {"MoxGameUtils.getOSVersion", A(), "MoxGameUtils.getOSVersion", O(), "14", "14"},
        {"MoxGameUtils.getCountryCode", A(), "MoxGameUtils.getCountryCode", O(), "KR", "KR"},
        {"MoxGameUtils.getLocalTimeWithDelta", A("0"), "MoxGameUtils.getLocalTimeWithDelta", O(0),
            "20260101190000", "20260101190000"},
        {"MoxGameUtils.convertTimeFrom1970Time", A("86400"),
            "MoxGameUtils.convertTimeFrom1970Time", O(86400.0), "19700102", "19700102"},
        {"MoxGameUtils.getTimeZoneOffsetInSec", A(), "MoxGameUtils.getTimeZoneOffsetInSec", O(),
            32400, "32400"},
        {"MoxGameUtils.getElapsedTimeInSec", A("a", "b"), "MoxGameUtils.getElapsedTimeInSec",
            O("a", "b"), 60, "60"},
        {"MoxGameUtils.getTimeWithDelta", A("t", "3"), "MoxGameUtils.getTimeWithDelta",
            O("t", 3), "t3", "t3"},
        {"MoxGameUtils.terminateApp", A(), "MoxGameUtils.terminateApp", O(), null, ""},
        {"MoxGameUtils.sendCSEmail", A("to", "sub", "body", "true"), "MoxGameUtils.sendCSEmail",
            O("to", "sub", "body", true), null, "true"},
        {"MoxGameUtils.openWebPage", A("https://x"), "MoxGameUtils.openWebPage", O("https://x"),
            null, ""},
        {"MoxGameUtils.getIsTVMode", A(), "MoxGameUtils.getIsTVMode", O(), null, "true"},
        {"MoxGameUtils.getDevice", A(), "MoxGameUtils.getDevice", O(), "pixel", "pixel"},
        {"MoxGameAppLaunch.isInstalled", A("store", "pkg", "url", "sid", "src", "detail"),
            "MoxGameAppLaunch.isInstalled", O("pkg", "url"), null, "true"},
        {"MoxGameAppLaunch.runApp", A("store", "pkg", "url", "sid", "src", "detail"),
            "MoxGameAppLaunch.runApp", O("pkg", "url"), false, "false"},
        {"MoxGameAppLaunch.getProperPkgName", A("store", "pkg", "url", "sid", "src", "detail"),
            "MoxGameAppLaunch.getProperPkgName", O("pkg", "url"), "pkg.lite", "pkg.lite"},
        {"MoxGameAppLaunch.installApp", A("store", "pkg", "url", "sid", "src", "detail"),
            "MoxGameAppLaunch.installApp", O("store", "sid", "src", "detail"), null, "true"},
        {"MoxGameLocalPush.addLocalPush",
            A("key1", "20260102190000", "Come back", "1", "e1", "e2", "e3", "e4"),
            "MoxGameLocalPush.addLocalPush", O("key1", "20260102190000", "Come back", 1, "e4"),
            null, ""},
        {"MoxGameLocalPush.removeAllLocalPushes", A(), "MoxGameLocalPush.removeAllLocalPushes",
            O(), null, ""},
        {"MoxGameLocalPush.removeLocalPush", A("key1"), "MoxGameLocalPush.removeLocalPush",
            O("key1"), null, ""},
        {"MoxGamePatcher.initPatcher", A("cms", "market"), "MoxGamePatcher.initPatcher",
            O("cms", "market"), null, ""},
        {"MoxGamePatcher.getPatchFilePath", A("u"), "MoxGamePatcher.getPatchFilePath", O("u"),
            "/p/u", "/p/u"},
        {"MoxGamePatcher.getListConfig", A(), "MoxGamePatcher.getListConfig", O(), "{}", "{}"},
        {"MoxGamePatcher.showEvents", A(), "MoxGamePatcher.showEvents", O(), null, ""},
        {"MoxGamePatcher.calcMD5", A("/f"), "MoxGamePatcher.calcMD5", O("/f"), "d41d8", "d41d8"},
        {"MoxGamePatcher.isPatchFileExist", A("n"), "MoxGamePatcher.isPatchFileExist", O("n"),
            null, "true"},
        {"MoxGamePatcher.getTextDataFromUrl", A("a"), "MoxGamePatcher.getTextDataFromUrl",
            O("a"), "body", "body"},
        {"MoxGamePatcher.setStartWithoutVersionInfo", A("true"),
            "MoxGamePatcher.setStartWithoutVersionInfo", O(true), null, ""},
        {"MoviePlayerProxy.startMoviePlayer", A(), "MoviePlayerProxy.startMoviePlayer", O(), null,
            ""},
        {"MoviePlayerProxy.endMoviePlayer", A(), "MoviePlayerProxy.endMoviePlayer", O(), null,
            ""},
        {"MoviePlayerProxy.play", A(), "MoviePlayerProxy.play", O(), null, ""},
        {"MoviePlayerProxy.pause", A(), "MoviePlayerProxy.pause", O(), null, ""},
        {"MoviePlayerProxy.seek", A("1500"), "MoviePlayerProxy.seek", O(1500), null, ""},
        {"MoviePlayerProxy.loadMovie", A("http://m"), "MoviePlayerProxy.loadMovie",
            O("http://m"), null, ""},
        {"MoviePlayerProxy.loadMovieNPK", A("/p.npk", "song.mp4", "s.jpg"),
            "MoviePlayerProxy.loadMovieNPK", O("/p.npk", "song.mp4", "s.jpg"), null, ""},
        {"MoviePlayerProxy.setViewMode", A("3"), "MoviePlayerProxy.setViewMode", O(3), null, ""},
        {"CameraProxy.initCamera", A("0.125", "0.25", "0.5", "0.75", "true"),
            "CameraProxy.initCamera", O(0.125f, 0.25f, 0.5f, 0.75f, true), null, ""},
        {"CameraProxy.startCamera", A(), "CameraProxy.startCamera", O(), null, ""},
        {"CameraProxy.endCamera", A(), "CameraProxy.endCamera", O(), null, ""},
        {"CameraProxy.switchFace", A(), "CameraProxy.switchFace", O(), null, ""},
        {"CameraProxy.capture", A("/shot.jpg"), "CameraProxy.capture", O("/shot.jpg"), null, ""},
        {"CameraProxy.capture", A(), "CameraProxy.capture", O(""), null, ""},
        {"CameraProxy.registerToPhotoAlbum", A("/shot.jpg", "Album"),
            "CameraProxy.registerToPhotoAlbum", O("/shot.jpg", "Album"), null, ""},
        {"ShareHelper.checkShareTarget", A("2"), "ShareHelper.checkShareTarget", O(2), false,
            "false"},
        {"ShareHelper.shareImage", A("2", "/img.jpg", "hi"), "ShareHelper.shareImage",
            O(2, "/img.jpg", "hi"), null, ""},
        {"HostClientProxy.sendMessageToHost", A("toast", "hello"),
            "HostClientProxy.onMessageFromClient", O("toast", "hello"), null, ""},
    };

    static void everyOperation() {
        for (Object[] row : OPERATIONS) {
            String op = (String) row[0];
            String method = (String) row[2];
            if (row[4] != null) HostScript.answer(method, row[4]);
            String result = call(op, (String[]) row[1]);
            expectEq(row[5], result, op + " result");
            expectOneCall(op, method, (Object[]) row[3]);
        }
        expectEq(0, Harness.takeLogs().length, "successful calls log nothing");
    }

    static void hostFailures() {
        // A throwing host method: the bridge clears the exception, logs it and answers its
        // default, for every kind of result.
        Object[][] throwing = {
            {"MoxGameProperty.setInt", A("k", "1"), "MoxGameProperty.setInt", ""},
            {"MoxGameContentProxy.deleteFile", A("u"), "MoxGameContentProxy.deleteFile", "false"},
            {"MoxGameProperty.getInt", A("k", "5"), "MoxGameProperty.getInt", "-1"},
            {"MoxGameContentProxy.getFreeSpace", A(), "MoxGameContentProxy.getFreeSpace", "0"},
            {"MoxGameProperty.getDouble", A("k", "5"), "MoxGameProperty.getDouble", "-1"},
            {"MoxGameProperty.getString", A("k", "d"), "MoxGameProperty.getString", ""},
        };
        for (Object[] row : throwing) {
            String method = (String) row[2];
            HostScript.throwNext(method);
            expectEq(row[3], call((String) row[0], (String[]) row[1]), method + " default on throw");
            String tag = method.substring(0, method.indexOf('.'));
            check(logged("D " + tag + ": Java exception in " + method.substring(tag.length() + 1)
                            + ": java.lang.IllegalStateException: scripted failure in " + method),
                    method + " logs the exception");
            HostScript.take();
        }

        expectEq("failed", call("raw", "MoxGameUtils", "noSuchMethod", "()I"), "missing method");
        check(logged("D MoxGameUtils: Failed to find static method id of noSuchMethod"),
                "missing method is logged");
        expectEq("failed", call("raw", "MoxGameUtils", "getNetworkState", "()J"),
                "wrong signature");
        check(logged("Failed to find static method id of getNetworkState"),
                "wrong signature is logged");
        expectEq("failed", call("raw", "NoSuchHostClass", "x", "()V"), "missing class");
        check(logged("D NoSuchHostClass: Failed to find class of com/numbaroo/host/NoSuchHostClass"),
                "missing class is logged");
        expectEq("ok 7", call("raw", "MoxGameUtils", "getNetworkState", "()I"),
                "the channel works after failures");
        HostScript.take();
    }

    static void texts() {
        // Native to Java: UTF-8 with NUL, emoji and stray bytes becomes the right UTF-16.
        String[][] toJava = {
            {"A\\x00B\\xf0\\x9f\\x98\\x80", "A\u0000B\uD83D\uDE00"},
            {"x\\xffy", "x\uFFFDy"},
            {"\\xc0\\xaf", "\uFFFD\uFFFD"},
            {"\\xed\\xa0\\x80!", "\uFFFD\uFFFD\uFFFD!"},
            {"\\xe4\\xb8", "\uFFFD"},
        };
        for (String[] row : toJava) {
            call("MoxGameProperty.setString", "key\\x00\\xe2\\x9c\\x93", row[0]);
            expectOneCall("text " + row[0], "MoxGameProperty.setString", O("key\u0000\u2713", row[1]));
        }
        // Java to native: the host's UTF-16, unpaired surrogates included, comes back as UTF-8.
        String[][] fromJava = {
            {"Z\u0000\uD83D\uDE00", esc("Z\u0000\uD83D\uDE00")},
            {"a\uD800", "a\\xef\\xbf\\xbd"},
            {"\uDC00\uD83D", "\\xef\\xbf\\xbd\\xef\\xbf\\xbd"},
        };
        for (String[] row : fromJava) {
            HostScript.answer("MoxGameProperty.getString", row[0]);
            expectEq(row[1], call("MoxGameProperty.getString", "k", ""), "returned text " + row[1]);
        }
        // A null answer reads as the empty text.
        HostScript.answer("MoxGameProperty.getString", HostScript.NULL_TEXT);
        expectEq("", call("MoxGameProperty.getString", "k", "d"), "null text answer");
        HostScript.take();
    }

    static void analyticsAndMessageBoxes() {
        call("MoxGameWebLog.log", "ev", "a", "1", "b", "<null>");
        expectCalls("log pairs", O("MoxGameWebLog.addLogArgs", "a", "1"),
                O("MoxGameWebLog.sendLog", "ev"));

        int seq = Integer.parseInt(call("MoxGameMsgBox.show", "5", "Title", "Message", "Yes", "No"));
        expectCalls("message box", O("MoxGameMsgBox.reset"), O("MoxGameMsgBox.addBtn", "Yes"),
                O("MoxGameMsgBox.addBtn", "No"), O("MoxGameMsgBox.showMsgBox", "Title", "Message",
                        seq, 5));
        int next = Integer.parseInt(call("MoxGameMsgBox.showInputBox", "6", "Name", "Type", "OK"));
        expectEq(seq + 1, next, "sequence ids follow each other");
        expectCalls("input box", O("MoxGameMsgBox.reset"), O("MoxGameMsgBox.addBtn", "OK"),
                O("MoxGameMsgBox.showMsgInputBox", "Name", "Type", next, 6));

        MoxGameMsgBox.onMoxGameMsgBoxResult(seq, 1);
        MoxGameMsgBox.onMoxGameMsgBoxResult(seq, 1);
        MoxGameMsgBox.onMoxGameMsgInputBoxResult(next, 0, "J\u0000\uD83D\uDE00");
        expectEvents("message box answers", "msgbox 5 1", "input 6 0 " + esc("J\u0000\uD83D\uDE00"));
        Harness.takeLogs();
    }

    static void entryPoints() {
        call("MoxGameContentProxy.download", "http://x/more.json", "", "false", "123123");
        call("MoxGameContentProxy._download", "http://x/pack.npk", "sum", "true");
        HostScript.take();
        MoxGameContentProxy.onMoxGameContentProxyDownloadState("http://x/more.json", 5L, 10L, 2);
        MoxGameContentProxy.onMoxGameContentProxyDownloadState("http://x/pack.npk", 6000000000L,
                7000000000L, 1);
        MoxGameContentProxy.onMoxGameContentProxyDownloadState("http://x/more.json", 0L, 0L, 1);
        expectEvents("download states", "content123123 http://x/more.json 5 10 2",
                "content0 http://x/pack.npk 6000000000 7000000000 1",
                "content0 http://x/more.json 0 0 1");

        expectEq("checked:p\uD83D\uDE00", MoxGamePatcher.onCheckToBeUpdatedFile("p\uD83D\uDE00"),
                "patcher text callback");
        MoxGamePatcher.onEventPopupClosed(true);
        MoxGamePatcher.onPatchComplete();
        MoxGamePatcher.onNotiDownloadStatus(1, 4);
        MoxGamePatcher.onNotiDownloadStatus(0, 0);
        MoxGamePatcher.onFirstTimeAppInstall();
        expectEvents("patcher callbacks", "patcher check " + esc("p\uD83D\uDE00"),
                "patcher closed true", "patcher complete", "patcher status 25",
                "patcher status 100", "patcher first");
        call("MoxGamePatcher.setHandlerImpl", "false");
        expectEq("", MoxGamePatcher.onCheckToBeUpdatedFile("x"), "patcher text without handler");
        MoxGamePatcher.onPatchComplete();
        expectEvents("patcher without handler");
        call("MoxGamePatcher.setHandlerImpl", "true");

        MoviePlayerProxy.nativeNotifyOnPrepareComplete(true, 0, 180000);
        MoviePlayerProxy.nativeNotifyOnPlayingInfo(false, 1500, 180000);
        MoviePlayerProxy.nativeNotifyOnMoviePlayerComplete();
        MoviePlayerProxy.nativeNotifyOnMoviePlayerError();
        MoviePlayerProxy.nativeNotifyOnScreenShotReceived(new byte[] {1, 2, (byte) 0xff, 0});
        MoviePlayerProxy.nativeNotifyOnScreenShotReceived(new byte[0]);
        expectEvents("movie callbacks", "movie prepared true 0 180000",
                "movie playing false 1500 180000", "movie complete", "movie error",
                "movie shot 4 \\x01\\x02\\xff\\x00", "movie shot 0 ");

        CameraProxy.nativeNotifyOnCameraProxyState(2);
        CameraProxy.nativeNotifyOnCameraProxyCaptureComplete("/a.jpg", true, "fine");
        CameraProxy.nativeNotifyOnCameraProxyCaptureComplete(null, false, null);
        CameraProxy.nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete("/a.jpg", 1);
        expectEvents("camera callbacks", "camera state 2", "camera capture /a.jpg true fine",
                "camera capture  false ", "camera album /a.jpg 1");

        call("ShareHelper.shareImage", "1", "/img.jpg", "look");
        HostScript.take();
        ShareHelper.nativeOnShareImageResult(3);
        expectEvents("share result", "share 3");

        HostClientProxy.nativeSendMessageToClient("exit", "");
        HostClientProxy.nativeSendMessageToClient("n\u0000\uD83D\uDE00", "\uDC00");
        expectEvents("host messages", "host exit ",
                "host " + esc("n\u0000\uD83D\uDE00") + " \\xef\\xbf\\xbd");
    }

    static void offEngineThread() throws InterruptedException {
        Thread other = new Thread(() -> {
            HostClientProxy.nativeSendMessageToClient("late", "x");
            MoxGameMsgBox.onMoxGameMsgBoxResult(-5, 0);
        });
        other.start();
        other.join();
        expectEvents("nothing before the engine drains its queue");
        expectEq(2, Harness.drain(), "queued callbacks");
        expectEvents("callbacks after the drain", "host late x");
        Harness.takeLogs();
    }
}
