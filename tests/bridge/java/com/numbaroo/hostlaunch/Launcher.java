// Starts the JNI contract test inside its own class loader, as an app's classes are on Android:
// threads that native code attaches see only the system class loader, which cannot find them.
package com.numbaroo.hostlaunch;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;

public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) throws Exception {
        URL classes = new File(args[0]).toURI().toURL();
        try (URLClassLoader loader =
                new URLClassLoader(new URL[] {classes}, ClassLoader.getPlatformClassLoader())) {
            Class<?> test = Class.forName("com.numbaroo.hosttest.ContractTest", true, loader);
            test.getMethod("main", String[].class).invoke(null, (Object) new String[0]);
        } catch (InvocationTargetException e) {
            e.getCause().printStackTrace();
            System.out.println("0 passed, 1 failed");
            System.exit(1);
        }
    }
}
