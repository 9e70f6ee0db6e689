// Test double of the host class MoviePlayerProxy: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoviePlayerProxy {
    private MoviePlayerProxy() {}

    public static void startMoviePlayer() {
        HostScript.enter("MoviePlayerProxy.startMoviePlayer");
    }

    public static void endMoviePlayer() {
        HostScript.enter("MoviePlayerProxy.endMoviePlayer");
    }

    public static void play() {
        HostScript.enter("MoviePlayerProxy.play");
    }

    public static void pause() {
        HostScript.enter("MoviePlayerProxy.pause");
    }

    public static void seek(int position) {
        HostScript.enter("MoviePlayerProxy.seek", position);
    }

    public static void loadMovie(String address) {
        HostScript.enter("MoviePlayerProxy.loadMovie", address);
    }

    public static void loadMovieNPK(String packPath, String entry, String secondEntry) {
        HostScript.enter("MoviePlayerProxy.loadMovieNPK", packPath, entry, secondEntry);
    }

    public static void setViewMode(int mode) {
        HostScript.enter("MoviePlayerProxy.setViewMode", mode);
    }

    public static native void nativeNotifyOnPrepareComplete(boolean flag, int position, int duration);
    public static native void nativeNotifyOnPlayingInfo(boolean flag, int position, int duration);
    public static native void nativeNotifyOnMoviePlayerComplete();
    public static native void nativeNotifyOnMoviePlayerError();
    public static native void nativeNotifyOnScreenShotReceived(byte[] image);
}
