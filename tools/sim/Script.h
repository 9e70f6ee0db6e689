// The simulator's script language: one step per line, read into plain values before anything
// runs, so a mistake in line 40 is reported before a minute of play is spent reaching it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Where a touch lands: a design point, a screen pixel, or the middle of a node found by its
// integer tag, string tag or click command (the index-th match in search order), moved by an
// offset in points.
struct Target {
    enum class Kind { Design, Screen, Tag, StringTag, Click };
    Kind kind = Kind::Design;
    float x = 0.f;
    float y = 0.f;
    int tag = 0;
    // The string tag, or the pattern of the click command.
    std::string stringTag;
    int index = 0;
    float dx = 0.f;
    float dy = 0.f;

    // As written in a script, for messages.
    std::string describe() const;
};

// A value of a property step: typed the way the host stores it.
struct Value {
    enum class Type { Bool, Int, Double, Text };
    Type type = Type::Text;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    std::string describe() const;
};

enum class StepKind {
    App,
    Launch,
    Property,
    HostFlag,
    Tap,
    Press,
    Move,
    Release,
    Drag,
    Fling,
    Trace,
    Back,
    Wait,
    Background,
    AnswerBox,
    AnswerPermission,
    Message,
    Network,
    Screenshot,
    ExpectScene,
    ExpectPopup,
    ExpectNode,
    ExpectCall,
    ExpectNoCall,
    ExpectProperty,
    ExpectEvent,
    ExpectText,
    ExpectShared,
    ExpectPixel,
    ExpectEnded,
};

struct Step {
    StepKind kind = StepKind::Wait;
    int line = 0;
    // The line as written, for messages.
    std::string source;

    std::vector<Target> targets;
    // Property key, message name, screenshot name, scene class, host class, event name, text,
    // share target; the kind of question a permission answer is for (empty: the oldest).
    std::string name;
    // The host method of a call expectation.
    std::string method;
    // Message data; the text of an input box's answer; the text pattern of a share.
    std::string data;
    Value value;
    // Host flag values; argument patterns of a call expectation.
    std::vector<std::string> args;
    // Parameters of an event expectation.
    std::vector<std::pair<std::string, std::string>> params;
    double seconds = 0.0;
    double hold = 0.0;
    int finger = 0;
    int button = 0;
    bool granted = true;
    int network = 2;
    uint8_t rgba[4] = {0, 0, 0, 255};
    int tolerance = 0;
    // An expectation awaited: frames run on real time until it holds, for `seconds` at most.
    bool awaited = false;

    bool isExpectation() const;
    // Steps that only change what the app is started with.
    bool isSetup() const { return kind == StepKind::HostFlag || kind == StepKind::App; }
};

struct Script {
    std::string name;
    std::vector<Step> steps;
};

// Reads a whole script; false with "name:line: what is wrong" in *error at the first bad line.
bool parseScript(const std::string& text, const std::string& name, Script* script,
                 std::string* error);
bool loadScript(const std::string& path, Script* script, std::string* error);

// Checked number reading: the whole text must be the number, in range and finite.
bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t* out);
bool parseDouble(const std::string& text, double min, double max, double* out);

// Shell-style wildcards: "*" any run of characters, "?" one character.
bool globMatch(const std::string& pattern, const std::string& text);

}  // namespace sim
