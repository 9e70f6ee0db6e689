// The property store behind MoxGameProperty and the scheduled local notifications: typed values
// by key in one JSON file, rewritten atomically on every change and read at start.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Classes/bridge/HostChannel.h"
#include "host/desktop/DesktopHost.h"

namespace desktop_host {

class PropertyStore {
public:
    // Reads path; a missing file starts empty, a broken one too (moved aside to path +
    // ".broken", so nothing is lost), each with a log line.
    explicit PropertyStore(std::string path);

    const std::string& path() const { return path_; }
    // Whether the file existed and parsed at start.
    bool loadedFromFile() const { return loaded_; }

    std::optional<bridge::HostValue> get(const std::string& key) const;
    // Only bool, int, double and text values are kept; the file is rewritten.
    void set(const std::string& key, const bridge::HostValue& value);

    const std::map<std::string, LocalPush>& pushes() const { return pushes_; }
    // Adds or replaces the notification of that key; the file is rewritten.
    void setPush(const LocalPush& push);
    // Whether one was removed (the file is rewritten only then).
    bool removePush(const std::string& key);
    void removeAllPushes();

    // The whole state as the file holds it.
    std::string serialize() const;

private:
    void load();
    void save() const;

    std::string path_;
    bool loaded_ = false;
    std::map<std::string, bridge::HostValue> values_;
    std::map<std::string, LocalPush> pushes_;
};

}  // namespace desktop_host
