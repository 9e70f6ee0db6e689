// Test double of the host class MoxGameProperty: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameProperty {
    private MoxGameProperty() {}

    public static void setBool(String key, boolean value) {
        HostScript.enter("MoxGameProperty.setBool", key, value);
    }

    public static void setString(String key, String value) {
        HostScript.enter("MoxGameProperty.setString", key, value);
    }

    public static void setInt(String key, int value) {
        HostScript.enter("MoxGameProperty.setInt", key, value);
    }

    public static void setDouble(String key, double value) {
        HostScript.enter("MoxGameProperty.setDouble", key, value);
    }

    public static boolean getBool(String key, boolean defaultValue) {
        return HostScript.z(HostScript.enter("MoxGameProperty.getBool", key, defaultValue));
    }

    public static String getString(String key, String defaultValue) {
        return HostScript.s(HostScript.enter("MoxGameProperty.getString", key, defaultValue));
    }

    public static int getInt(String key, int defaultValue) {
        return HostScript.i(HostScript.enter("MoxGameProperty.getInt", key, defaultValue));
    }

    public static double getDouble(String key, double defaultValue) {
        return HostScript.d(HostScript.enter("MoxGameProperty.getDouble", key, defaultValue));
    }
}
