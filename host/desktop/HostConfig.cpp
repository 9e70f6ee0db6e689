// The host configuration: a JSON file and the desktop program's flags over the same fields.
#include "host/desktop/DesktopHost.h"

namespace desktop_host {

bool HostConfig::loadFile(const std::string& path, std::string* error) {
    (void)path;
    if (error) *error = "not yet";
    return false;
}

int HostConfig::applyFlag(int argc, char** argv, int index, std::string* error) {
    (void)argc;
    (void)argv;
    (void)index;
    (void)error;
    return 0;
}

std::string HostConfig::flagsUsage() {
    return std::string();
}

}  // namespace desktop_host
