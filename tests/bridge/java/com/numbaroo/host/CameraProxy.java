// Test double of the host class CameraProxy: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class CameraProxy {
    private CameraProxy() {}

    public static void initCamera(float left, float top, float width, float height, boolean flag) {
        HostScript.enter("CameraProxy.initCamera", left, top, width, height, flag);
    }

    public static void startCamera() {
        HostScript.enter("CameraProxy.startCamera");
    }

    public static void endCamera() {
        HostScript.enter("CameraProxy.endCamera");
    }

    public static void switchFace() {
        HostScript.enter("CameraProxy.switchFace");
    }

    public static void capture(String path) {
        HostScript.enter("CameraProxy.capture", path);
    }

    public static void registerToPhotoAlbum(String path, String albumName) {
        HostScript.enter("CameraProxy.registerToPhotoAlbum", path, albumName);
    }

    public static native void nativeNotifyOnCameraProxyState(int state);
    public static native void nativeNotifyOnCameraProxyCaptureComplete(String path, boolean success, String text);
    public static native void nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(String path, int result);
}
