// Host values, signature parsing and the typed host-call helpers every bridge class uses.
// The JNI channel is the default so the app needs no wiring beyond JNI_OnLoad.
#include "Classes/bridge/HostChannel.h"

#include "Classes/bridge/JniHostChannel.h"
#include "engine/base/Log.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace bridge {

// Turns typed C++ calls into checked calls on the current host channel. A HostValue is a type tag
// with its payload in one of three fields: integers and booleans share one, floats and doubles
// another, texts the third. callHost parses the signature, checks the arguments against it, calls
// the channel and checks the type of the answer; the typed helpers on top of it replace a missing
// answer with the caller's fallback.
HostValue HostValue::ofBool(bool v) {
    HostValue h;
    h.type_ = Type::Bool;
    h.integer_ = v ? 1 : 0;
    return h;
}

HostValue HostValue::ofInt(int32_t v) {
    HostValue h;
    h.type_ = Type::Int;
    h.integer_ = v;
    return h;
}

HostValue HostValue::ofLong(int64_t v) {
    HostValue h;
    h.type_ = Type::Long;
    h.integer_ = v;
    return h;
}

HostValue HostValue::ofFloat(float v) {
    HostValue h;
    h.type_ = Type::Float;
    h.real_ = v;
    return h;
}

HostValue HostValue::ofDouble(double v) {
    HostValue h;
    h.type_ = Type::Double;
    h.real_ = v;
    return h;
}

HostValue HostValue::ofText(std::string v) {
    HostValue h;
    h.type_ = Type::Text;
    h.text_ = std::move(v);
    return h;
}

bool HostValue::operator==(const HostValue& other) const {
    // The tag counts as well as the payload: ofInt(7) and ofLong(7) differ although both store 7
    // in integer_.
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Void:
            return true;
        case Type::Bool:
        case Type::Int:
        case Type::Long:
            return integer_ == other.integer_;
        case Type::Float:
        case Type::Double:
            return real_ == other.real_;
        case Type::Text:
            return text_ == other.text_;
    }
    return false;
}

std::string HostValue::describe() const {
    // Large enough for the longest 64-bit decimal (20 characters) and for a %.17g number.
    char buf[64];
    switch (type_) {
        case Type::Void:
            return "void";
        case Type::Bool:
            return integer_ ? "true" : "false";
        case Type::Int:
        case Type::Long:
            std::snprintf(buf, sizeof buf, "%" PRId64, integer_);
            return buf;
        case Type::Float:
        case Type::Double:
            // Seventeen significant digits identify a double exactly, so a float 0.1 shows as
            // 0.10000000149011612.
            std::snprintf(buf, sizeof buf, "%.17g", real_);
            return buf;
        case Type::Text: {
            std::string out = "\"";
            // Unsigned, so that byte 0xe9 prints as \xe9 and is not sign-extended to \xffffffe9.
            // Quotes and backslashes are escaped too, as \x22 and \x5c.
            for (unsigned char c : text_) {
                if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
                    out += static_cast<char>(c);
                } else {
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                }
            }
            return out + "\"";
        }
    }
    return "?";
}

const char* typeName(HostValue::Type type) {
    switch (type) {
        case HostValue::Type::Void:
            return "void";
        case HostValue::Type::Bool:
            return "boolean";
        case HostValue::Type::Int:
            return "int";
        case HostValue::Type::Long:
            return "long";
        case HostValue::Type::Float:
            return "float";
        case HostValue::Type::Double:
            return "double";
        case HostValue::Type::Text:
            return "String";
    }
    return "?";
}

namespace {

// An array rather than a pointer, so that sizeof less one gives the text's length, 18.
constexpr const char kStringType[] = "Ljava/lang/String;";

// Reads one type at *p and advances past it.
bool parseType(const char*& p, bool allowVoid, HostValue::Type* type) {
    switch (*p) {
        case 'Z':
            *type = HostValue::Type::Bool;
            ++p;
            return true;
        case 'I':
            *type = HostValue::Type::Int;
            ++p;
            return true;
        case 'J':
            *type = HostValue::Type::Long;
            ++p;
            return true;
        case 'F':
            *type = HostValue::Type::Float;
            ++p;
            return true;
        case 'D':
            *type = HostValue::Type::Double;
            ++p;
            return true;
        case 'V':
            // Void is valid just as a result, so "(V)V" is refused.
            if (!allowVoid) return false;
            *type = HostValue::Type::Void;
            ++p;
            return true;
        case 'L':
            // The comparison stops at a terminator, so a cut-off signature is not read past its
            // end. Other classes are refused.
            if (std::strncmp(p, kStringType, sizeof kStringType - 1) != 0) return false;
            *type = HostValue::Type::Text;
            p += sizeof kStringType - 1;
            return true;
        default:
            return false;
    }
}

// Answers a reference so that setHostChannel can assign through it; null stands for the JNI
// channel.
HostChannel*& installedChannel() {
    static HostChannel* channel = nullptr;
    return channel;
}

}  // namespace

bool parseSignature(const char* signature, std::vector<HostValue::Type>* params,
                    HostValue::Type* result) {
    if (!signature || *signature != '(') return false;
    const char* p = signature + 1;
    params->clear();
    // For "(FFFFZ)V" this collects four Floats and a Bool, then stops at the bracket. A failure
    // part way leaves the types read so far in params, so callers must go by the answer.
    while (*p && *p != ')') {
        HostValue::Type t;
        if (!parseType(p, false, &t)) return false;
        params->push_back(t);
    }
    if (*p != ')') return false;
    ++p;
    if (!parseType(p, true, result)) return false;
    // Text after the result type, as in "()VV", makes the signature invalid.
    return *p == '\0';
}

HostChannel* hostChannel() {
    HostChannel* channel = installedChannel();
    return channel ? channel : JniHostChannel::instance();
}

HostChannel* setHostChannel(HostChannel* channel) {
    // Taken through hostChannel, so with nothing installed the answer is the JNI channel itself;
    // passing it back later restores the same routing.
    HostChannel* previous = hostChannel();
    installedChannel() = channel;
    return previous;
}

std::optional<HostValue> callHost(const char* hostClass, const char* method, const char* signature,
                                  const HostArgs& args) {
    std::vector<HostValue::Type> params;
    HostValue::Type result;
    if (!parseSignature(signature, &params, &result)) {
        ENGINE_LOGD(hostClass, "Unsupported signature %s of %s", signature, method);
        return std::nullopt;
    }
    bool argsMatch = params.size() == args.size();
    // Sizes are compared first, which keeps args[i] in range. Types must be equal, with no
    // widening: an Int given for a J parameter is refused.
    for (size_t i = 0; argsMatch && i < params.size(); ++i) {
        argsMatch = params[i] == args[i].type();
    }
    if (!argsMatch) {
        ENGINE_LOGD(hostClass, "Arguments do not match %s%s", method, signature);
        return std::nullopt;
    }
    std::optional<HostValue> answer = hostChannel()->callStatic(hostClass, method, signature, args);
    // A void method passes when the channel answers none(), whose type is Void. A nullopt from the
    // channel goes through unchanged.
    if (answer && answer->type() != result) {
        ENGINE_LOGD(hostClass, "Unexpected %s result from %s (expected %s)",
                    typeName(answer->type()), method, typeName(result));
        return std::nullopt;
    }
    return answer;
}

void callHostVoid(const char* hostClass, const char* method, const char* signature,
                  const HostArgs& args) {
    callHost(hostClass, method, signature, args);
}

bool callHostBool(const char* hostClass, const char* method, const char* signature,
                  const HostArgs& args, bool fallback) {
    auto answer = callHost(hostClass, method, signature, args);
    // The result was checked against the signature, not against this helper, so the signature must
    // end in Z. A float result would sit in real_ and read as false here, without the fallback.
    return answer ? answer->asBool() : fallback;
}

int32_t callHostInt(const char* hostClass, const char* method, const char* signature,
                    const HostArgs& args, int32_t fallback) {
    auto answer = callHost(hostClass, method, signature, args);
    return answer ? answer->asInt() : fallback;
}

int64_t callHostLong(const char* hostClass, const char* method, const char* signature,
                     const HostArgs& args, int64_t fallback) {
    auto answer = callHost(hostClass, method, signature, args);
    return answer ? answer->asLong() : fallback;
}

double callHostDouble(const char* hostClass, const char* method, const char* signature,
                      const HostArgs& args, double fallback) {
    auto answer = callHost(hostClass, method, signature, args);
    // Also suits a signature ending in F, since float results are kept in the same field.
    return answer ? answer->asDouble() : fallback;
}

std::string callHostText(const char* hostClass, const char* method, const char* signature,
                         const HostArgs& args) {
    auto answer = callHost(hostClass, method, signature, args);
    // A failed call and an empty answer look the same to the caller.
    return answer ? answer->text() : std::string();
}

}  // namespace bridge
