// The seam between the bridge classes and the host: "call static method M with signature S of
// host class C". The JNI channel talks to the Java side; tests install a scripted fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// One argument or result of a host call, typed like the JNI signature letter it stands for.
class HostValue {
public:
    enum class Type { Void, Bool, Int, Long, Float, Double, Text };

    HostValue() = default;
    static HostValue none() { return HostValue(); }
    static HostValue ofBool(bool v);
    static HostValue ofInt(int32_t v);
    static HostValue ofLong(int64_t v);
    static HostValue ofFloat(float v);
    static HostValue ofDouble(double v);
    static HostValue ofText(std::string v);

    Type type() const { return type_; }
    bool asBool() const { return integer_ != 0; }
    int32_t asInt() const { return static_cast<int32_t>(integer_); }
    int64_t asLong() const { return integer_; }
    float asFloat() const { return static_cast<float>(real_); }
    double asDouble() const { return real_; }
    const std::string& text() const { return text_; }

    bool operator==(const HostValue& other) const;
    bool operator!=(const HostValue& other) const { return !(*this == other); }
    // "true", "7", "1.5", "\"text\"": for test messages and logs.
    std::string describe() const;

private:
    Type type_ = Type::Void;
    int64_t integer_ = 0;
    double real_ = 0.0;
    std::string text_;
};

using HostArgs = std::vector<HostValue>;

// Splits a JNI method signature into parameter and result types. Only the types the host
// methods use are known: Z, I, J, F, D, V and Ljava/lang/String;. Answers false for anything
// else.
bool parseSignature(const char* signature, std::vector<HostValue::Type>* params,
                    HostValue::Type* result);

const char* typeName(HostValue::Type type);

class HostChannel {
public:
    virtual ~HostChannel() = default;
    // Calls the static method of the host class (its simple name, e.g. "MoxGameProperty").
    // Answers the result (none() for a void method), or nullopt when the call could not be
    // made; the channel has logged why.
    virtual std::optional<HostValue> callStatic(const char* hostClass, const char* method,
                                                const char* signature, const HostArgs& args) = 0;
};

// The channel every bridge class calls through: the JNI channel unless another is installed.
HostChannel* hostChannel();
// Installs a channel (nullptr restores the JNI channel) and answers the previous one.
HostChannel* setHostChannel(HostChannel* channel);

// Makes one host call through the current channel and checks the result against the signature;
// a call that cannot be made, or a result of the wrong type, answers nullopt.
std::optional<HostValue> callHost(const char* hostClass, const char* method, const char* signature,
                                  const HostArgs& args);

// Typed forms of callHost that answer the failure default of the caller's table row.
void callHostVoid(const char* hostClass, const char* method, const char* signature,
                  const HostArgs& args);
bool callHostBool(const char* hostClass, const char* method, const char* signature,
                  const HostArgs& args, bool fallback);
int32_t callHostInt(const char* hostClass, const char* method, const char* signature,
                    const HostArgs& args, int32_t fallback);
int64_t callHostLong(const char* hostClass, const char* method, const char* signature,
                     const HostArgs& args, int64_t fallback);
double callHostDouble(const char* hostClass, const char* method, const char* signature,
                      const HostArgs& args, double fallback);
std::string callHostText(const char* hostClass, const char* method, const char* signature,
                         const HostArgs& args);

}  // namespace bridge
