// Key-value properties the host keeps across runs. A failed read answers the bridge's fixed
// default (false, empty, -1, -1.0), not the caller's.
#pragma once

#include <cstdint>
#include <string>

class MoxGameProperty {
public:
    static MoxGameProperty* sharedInstance();

    void setBool(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    void setInt(const std::string& key, int32_t value);
    void setDouble(const std::string& key, double value);

    bool getBool(const std::string& key, bool defaultValue);
    std::string getString(const std::string& key, const std::string& defaultValue);
    int32_t getInt(const std::string& key, int32_t defaultValue);
    double getDouble(const std::string& key, double defaultValue);

    // A key prefix for callers that want one; the getters and setters do not apply it.
    void setPrivateKey(const std::string& prefix) { m_privateKey = prefix; }
    std::string applyPrivateKey(const std::string& name) const { return m_privateKey + name; }

private:
    MoxGameProperty() = default;

    std::string m_privateKey;
};
