// The host suite's fixture: one host per test, taken off the bridge at the end.
#include "tests/host/HostFixture.h"

#include <fstream>
#include <sstream>

#include "engine/platform/Permissions.h"

namespace host_test {

// Owns the host of one test and reads back the files and call records it leaves; start() has to
// run before host() or callCount(), which use the host without a check.
HostFixture::~HostFixture() {
    host_.reset();
    engine::Permissions::resetInstance();
}

desktop_host::DesktopHost& HostFixture::start() {
    // The old host is gone before its successor is built over the same folders, so the two never
    // overlap.
    host_.reset();
    host_ = std::make_unique<desktop_host::DesktopHost>(config_, &clock_);
    host_->install();
    return *host_;
}

std::string HostFixture::read(const std::string& relative) const {
    std::ifstream in(dir_.path() + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> HostFixture::lines(const std::string& relative) const {
    std::istringstream in(read(relative));
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) result.push_back(line);
    }
    return result;
}

size_t HostFixture::callCount(const std::string& name) const {
    size_t n = 0;
    // The records belong to the present host, so calls made before a restart are not counted.
    for (const auto& r : host_->records()) {
        if (r.direction == "call" && r.hostClass + "." + r.method == name) ++n;
    }
    return n;
}

}  // namespace host_test
