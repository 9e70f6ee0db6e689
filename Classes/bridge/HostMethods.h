// The host application's static methods as the Java side declares them: one table that every
// stand-in host (the scripted fake, the desktop host) checks calls against.
#pragma once

#include <cstddef>

namespace bridge {

struct HostMethod {
    const char* hostClass;
    const char* method;
    const char* signature;
};

// Every (class, method, signature) of the host, grouped by class.
const HostMethod* hostMethods(size_t* count);

// The row of that exact method, or null when the host has no such method.
const HostMethod* findHostMethod(const char* hostClass, const char* method, const char* signature);

}  // namespace bridge
