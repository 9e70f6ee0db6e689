// Reading scripts: a line is cut into words (double quotes keep spaces and "#" together, "#"
// at the start of a word begins a comment), the first word or two name the step, and each step
// checks its own words, so every error names its line and what was expected there.
#include "tools/sim/Script.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sim {
namespace {

// Turns script text into a Script, one Step for each line that holds words, and stops at the first
// error. loadScript reads a file and hands its text to parseScript, which cuts each line with
// splitWords and gives the words to a fresh LineParser. That parser fills the Step in place
// through parseTarget, parseValue and the number readers, whose ranges each caller chooses.
// Results are built in local objects and handed over on success, so a failed script leaves the
// caller's Script as it was. The describe methods go the other way, from parsed points and values
// back to text.
struct Word {
    std::string text;
    // The whole word was one quoted string (a text value, not a keyword or number).
    bool quoted = false;
};

// Appends the words of one line to words; a blank or comment line adds none and still succeeds.
// Quotes may open in the middle of a word, so stag:"my panel" becomes the one word stag:my panel,
// and "" gives an empty word. A quote has to close on its own line, because parseScript cuts at
// line ends first.
bool splitWords(const std::string& line, std::vector<Word>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a separator, so a file with Windows line ends does not leave
        // one stuck to its last word.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // Tested between words, so a "#" inside a word stays: stag:a#1 is whole, while "back #
        // leave" ends after back.
        if (i >= line.size() || line[i] == '#') break;
        Word word;
        bool onlyQuoted = true;
        bool anyQuote = false;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] != '"') {
                onlyQuoted = false;
                word.text += line[i++];
                continue;
            }
            anyQuote = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash and n give a line break; before any other character
                // the backslash is dropped, which is how a quote or a backslash gets into a text.
                // Outside quotes a backslash is an ordinary character.
                if (c == '\\' && i < line.size()) {
                    const char next = line[i++];
                    word.text += next == 'n' ? '\n' : next;
                } else {
                    word.text += c;
                }
            }
            if (!closed) {
                *error = "a quote is not closed";
                return false;
            }
        }
        // A mixed word such as stag:"a b" is not marked as quoted, so it can still be read as a
        // keyword or named argument. A bare "5" in quotes is marked, and parseValue then keeps it
        // as text.
        word.quoted = anyQuote && onlyQuoted;
        words->push_back(std::move(word));
    }
    return true;
}

// Keeps coordinates and offsets within ten million either way, then narrows to float. On failure
// out is left alone.
bool parseFloat(const std::string& text, float* out) {
    double v = 0.0;
    if (!parseDouble(text, -1e7, 1e7, &v)) return false;
    *out = static_cast<float>(v);
    return true;
}

// Splits at the first comma, so "1,2,3" fails: its second half "2,3" is not a number. When the
// second number is bad, x may already be written; parseTarget copes by reading into a local
// Target.
bool parsePair(const std::string& text, float* x, float* y) {
    // The comma that separates the two numbers; a leading sign belongs to its number.
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    return parseFloat(text.substr(0, comma), x) && parseFloat(text.substr(comma + 1), y);
}

// "tag:5", "stag:panel[2]+0,-40", "click:panel,4", "screen:100,200", "683,384".
bool parseTarget(const std::string& text, Target* target, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "\"" + text + "\" is not a point: " + why;
        return false;
    };
    // Filled step by step and copied to target when the whole text has been accepted, so an error
    // leaves no half-read point behind.
    Target t;
    std::string rest;
    if (text.rfind("screen:", 0) == 0) {
        t.kind = Target::Kind::Screen;
        if (!parsePair(text.substr(7), &t.x, &t.y)) return fail("expected screen:X,Y");
        *target = t;
        return true;
    }
    const bool click = text.rfind("click:", 0) == 0;
    if (text.rfind("tag:", 0) == 0 || text.rfind("stag:", 0) == 0 || click) {
        const bool stringTag = text[0] == 's';
        // The lengths of "click:", "stag:" and "tag:". What follows is the node's name or number,
        // then an optional [index], then an optional +offset. These are peeled off from the end,
        // which is why the offset goes before the index: panel[2]+0,-40 gives dx 0 and dy -40,
        // then index 2, then the name panel. In click:panel,4 the comma stays in the name, since
        // there is no "+" to begin an offset.
        std::string body = text.substr(click ? 6 : stringTag ? 5 : 4);
        // The offset begins at the first '+': "stag:scroll+0,-300".
        const size_t cut = body.find('+');
        if (cut != std::string::npos) {
            if (!parsePair(body.substr(cut + (body[cut] == '+' ? 1 : 0)), &t.dx, &t.dy)) {
                return fail("the offset after the node must be +DX,DY");
            }
            body = body.substr(0, cut);
        }
        if (!body.empty() && body.back() == ']') {
            // The last "[" is taken, so a name may hold brackets of its own: a[b][3] is index 3 of
            // a[b].
            const size_t open = body.rfind('[');
            int64_t index = 0;
            if (open == std::string::npos ||
                !parseInt(body.substr(open + 1, body.size() - open - 2), 0, 100000, &index)) {
                return fail("the index must be [N] with N from 0");
            }
            t.index = static_cast<int>(index);
            body = body.substr(0, open);
        }
        if (body.empty()) return fail("no tag given");
        if (click) {
            t.kind = Target::Kind::Click;
            t.stringTag = body;
        } else if (stringTag) {
            t.kind = Target::Kind::StringTag;
            t.stringTag = body;
        } else {
            int64_t tag = 0;
            if (!parseInt(body, INT32_MIN, INT32_MAX, &tag)) return fail("tag:N takes an integer");
            t.kind = Target::Kind::Tag;
            t.tag = static_cast<int>(tag);
        }
        *target = t;
        return true;
    }
    // Text without a known prefix is taken as design coordinates. A mistyped prefix such as
    // "stg:panel" also ends up here, which is why the error lists every form.
    t.kind = Target::Kind::Design;
    if (!parsePair(text, &t.x, &t.y))
        return fail("expected X,Y, screen:X,Y, tag:N, stag:NAME or click:COMMAND");
    *target = t;
    return true;
}

// Tries the narrowest type first: true or false, then a whole number, then a real one, then text.
// So 5 is Int, 5.0 and 1e3 are Double, and "5" in quotes is Text. A whole number too large for 64
// bits fails parseInt and becomes a Double. The order matters, since parseDouble would accept 5 as
// well.
Value parseValue(const Word& word) {
    Value v;
    if (!word.quoted) {
        if (word.text == "true" || word.text == "false") {
            v.type = Value::Type::Bool;
            v.boolean = word.text == "true";
            return v;
        }
        if (parseInt(word.text, INT64_MIN, INT64_MAX, &v.integer)) {
            v.type = Value::Type::Int;
            return v;
        }
        if (parseDouble(word.text, -1e300, 1e300, &v.real)) {
            v.type = Value::Type::Double;
            return v;
        }
    }
    v.type = Value::Type::Text;
    v.text = word.text;
    return v;
}

// "RRGGBB" or "RRGGBBAA" in hexadecimal; a leading "#" only inside quotes, where it is not a
// comment.
bool parseColour(std::string text, uint8_t rgba[4]) {
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6 && text.size() != 8) return false;
    // Six digits leave out the alpha, which then stays opaque; with eight digits the loop below
    // overwrites it.
    rgba[3] = 255;
    for (size_t i = 0; i * 2 < text.size(); ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[i * 2 + k];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            // Each digit shifts the earlier one up by sixteen: in ff8000 the pair "ff" gives 15 *
            // 16 + 15 = 255 and "80" gives 8 * 16 + 0 = 128, so the result is 255, 128, 0, 255.
            v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        rgba[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Reads one line into one Step and is made anew for each line, since named_ and the words are used
// up on the way. The Step is borrowed and must outlive the parser; it should arrive fresh, because
// targets and args are appended to and unset fields keep their defaults.
class LineParser {
public:
    LineParser(std::vector<Word> words, Step* step) : words_(std::move(words)), step_(step) {}

    // Needs at least one word, as it looks at the first without a check; parseScript skips empty
    // lines for this reason. On failure the Step may be partly filled and should be dropped.
    bool parse(std::string* error) {
        error_ = error;
        // Named arguments are taken out first, for the steps that have them; each says which
        // it accepts. Elsewhere "a=b" is an ordinary word (a host setting, a call argument).
        static const std::set<std::string> withNamed = {"tap",  "press", "move",  "release",
                                                        "drag", "fling", "trace", "await"};
        const bool expectNamed = words_.size() > 1 && words_[0].text == "expect" &&
                                 (words_[1].text == "pixel" || words_[1].text == "event");
        if (!withNamed.count(words_[0].text) && !expectNamed) return parseStep();
        std::vector<Word> plain;
        for (Word& w : words_) {
            const size_t eq = w.text.find('=');
            // The "=" has to come before any ":" or ",", so stag:a=b stays a point while link=a:b
            // is an argument. Quoting the whole word also keeps it ordinary. If a key is given
            // twice, the later value replaces the earlier.
            if (!w.quoted && eq != std::string::npos && eq > 0 && w.text.find_first_of(":,") > eq) {
                named_[w.text.substr(0, eq)] = w.text.substr(eq + 1);
            } else {
                plain.push_back(std::move(w));
            }
        }
        words_ = std::move(plain);
        if (!parseStep()) return false;
        // Each step removes the named arguments it understands, so whatever is left was misspelled
        // or belongs to another step: hold=1 on a fling is refused here. A step that accepts a new
        // argument must erase it from named_ once read.
        if (!named_.empty()) return fail("\"" + named_.begin()->first + "=\" means nothing here");
        return true;
    }

private:
    // Returns false so that a caller can store the reason and leave in one statement.
    bool fail(const std::string& why) {
        *error_ = why;
        return false;
    }
    size_t count() const { return words_.size(); }
    const std::string& word(size_t i) const { return words_[i].text; }

    // The counts include the step's own words, so "wait SECONDS" asks for 2. Named arguments were
    // already taken out and do not count.
    bool wantCount(size_t min, size_t max, const char* usage) {
        if (count() < min || count() > max) return fail(std::string("usage: ") + usage);
        return true;
    }
    // Appends to the step's targets, so the order of the calls is the order of the points: for a
    // drag, start first and end second.
    bool target(size_t i) {
        Target t;
        std::string why;
        if (!parseTarget(word(i), &t, &why)) return fail(why);
        step_->targets.push_back(t);
        return true;
    }
    bool seconds(const std::string& text, double* out, const char* what) {
        if (!parseDouble(text, 0.0, 86400.0 * 7, out)) {
            return fail(std::string(what) + " takes seconds from 0 to a week, not \"" + text +
                        "\"");
        }
        return true;
    }
    // A named argument, removed once read.
    bool namedSeconds(const char* key, double* out) {
        // An absent key is not an error and leaves out as it was, so callers set their default
        // before the call. The text is copied because erasing the entry destroys it.
        auto it = named_.find(key);
        if (it == named_.end()) return true;
        const std::string text = it->second;
        named_.erase(it);
        return seconds(text, out, key);
    }
    bool namedFinger() {
        auto it = named_.find("finger");
        if (it == named_.end()) return true;
        int64_t finger = 0;
        if (!parseInt(it->second, 0, 9, &finger)) return fail("finger takes 0 to 9");
        step_->finger = static_cast<int>(finger);
        named_.erase(it);
        return true;
    }

    // Chooses the step by its first word and checks that step's words. The kind is set before the
    // checks, so it says nothing about whether the line was valid.
    bool parseStep() {
        Step& s = *step_;
        const std::string verb = word(0);
        if (verb == "app") {
            s.kind = StepKind::App;
            if (!wantCount(2, 2, "app NAME")) return false;
            s.name = word(1);
            return true;
        }
        if (verb == "launch") {
            s.kind = StepKind::Launch;
            return wantCount(1, 1, "launch");
        }
        if (verb == "property") {
            s.kind = StepKind::Property;
            if (!wantCount(3, 3, "property KEY VALUE")) return false;
            s.name = word(1);
            s.value = parseValue(words_[2]);
            return true;
        }
        if (verb == "host") {
            s.kind = StepKind::HostFlag;
            if (!wantCount(2, 64, "host FLAG [VALUE...]")) return false;
            // The flag is stored with its leading dashes whether or not the script wrote them:
            // "host lang ko" and "host --lang ko" both give the name --lang and the argument ko.
            s.name = word(1).rfind("--", 0) == 0 ? word(1) : "--" + word(1);
            for (size_t i = 2; i < count(); ++i)
                s.args.push_back(word(i));
            return true;
        }
        if (verb == "tap" || verb == "press" || verb == "move" || verb == "release") {
            s.kind = verb == "tap"     ? StepKind::Tap
                     : verb == "press" ? StepKind::Press
                     : verb == "move"  ? StepKind::Move
                                       : StepKind::Release;
            if (!wantCount(2, 2, (verb + " POINT [finger=N]").c_str())) return false;
            return namedFinger() && target(1);
        }
        if (verb == "drag" || verb == "fling") {
            const bool drag = verb == "drag";
            s.kind = drag ? StepKind::Drag : StepKind::Fling;
            if (!wantCount(4, 4,
                           drag ? "drag POINT to POINT [seconds=S] [hold=S] [finger=N]"
                                : "fling POINT to POINT [seconds=S] [finger=N]")) {
                return false;
            }
            if (word(2) != "to") return fail("expected \"to\" between the two points");
            // Defaults in seconds, set before the named arguments are read so that those can
            // replace them. Hold is looked up for a drag alone; on a fling it stays in named_ and
            // parse refuses it.
            s.seconds = drag ? 0.5 : 0.1;
            s.hold = drag ? 0.3 : 0.0;
            if (!namedSeconds("seconds", &s.seconds)) return false;
            if (drag && !namedSeconds("hold", &s.hold)) return false;
            return namedFinger() && target(1) && target(3);
        }
        if (verb == "trace") {
            s.kind = StepKind::Trace;
            if (count() < 3) return fail("usage: trace POINT POINT [POINT...] [seconds=S]");
            s.seconds = 0.15;
            if (!namedSeconds("seconds", &s.seconds) || !namedFinger()) return false;
            for (size_t i = 1; i < count(); ++i) {
                if (!target(i)) return false;
            }
            return true;
        }
        if (verb == "back") {
            s.kind = StepKind::Back;
            return wantCount(1, 1, "back");
        }
        if (verb == "wait" || verb == "background") {
            s.kind = verb == "wait" ? StepKind::Wait : StepKind::Background;
            if (!wantCount(2, 2, (verb + " SECONDS").c_str())) return false;
            return seconds(word(1), &s.seconds, verb.c_str());
        }
        if (verb == "await") {
            const char* usage = "usage: await pixel|node ... [within=S]";
            if (count() < 2 || (word(1) != "pixel" && word(1) != "node")) return fail(usage);
            // An await is an expectation with a time limit: seconds holds the limit, 10 unless
            // within= is given. parseExpect can read the same words because it starts at word 1
            // and does not look at word 0. The kind becomes that of the expectation, and awaited
            // is what sets the two apart.
            s.awaited = true;
            s.seconds = 10.0;
            return namedSeconds("within", &s.seconds) && parseExpect();
        }
        if (verb == "answer") return parseAnswer();
        if (verb == "message") {
            s.kind = StepKind::Message;
            if (!wantCount(2, 3, "message NAME [DATA]")) return false;
            s.name = word(1);
            if (count() == 3) s.data = word(2);
            return true;
        }
        if (verb == "network") {
            s.kind = StepKind::Network;
            if (!wantCount(2, 2, "network none|wifi|mobile")) return false;
            // Names and their numbers are both accepted, so "network wifi" and "network 2" give
            // the same step.
            static const std::map<std::string, int> states = {
                {"none", 1}, {"wifi", 2}, {"mobile", 3}, {"1", 1}, {"2", 2}, {"3", 3}};
            auto it = states.find(word(1));
            if (it == states.end()) return fail("network takes none, wifi or mobile");
            s.network = it->second;
            return true;
        }
        if (verb == "screenshot") {
            s.kind = StepKind::Screenshot;
            if (!wantCount(2, 2, "screenshot NAME")) return false;
            s.name = word(1);
            if (s.name.find_first_of("/\\") != std::string::npos || s.name[0] == '.') {
                return fail("a screenshot name is a plain file name (no folders, no leading dot)");
            }
            return true;
        }
        if (verb == "expect") return parseExpect();
        return fail("unknown step \"" + verb + "\" (docs/simulator.md lists the steps)");
    }

    bool parseAnswer() {
        Step& s = *step_;
        if (count() >= 2 && word(1) == "box") {
            s.kind = StepKind::AnswerBox;
            if (!wantCount(3, 4, "answer box BUTTON [TEXT]")) return false;
            int64_t button = 0;
            if (!parseInt(word(2), 0, 63, &button)) return fail("the button index is 0 to 63");
            s.button = static_cast<int>(button);
            if (count() == 4) s.data = word(3);
            return true;
        }
        if (count() >= 2 && word(1) == "permission") {
            s.kind = StepKind::AnswerPermission;
            if (!wantCount(3, 4, "answer permission [camera|storage|check_permission] grant|deny"))
                return false;
            if (count() == 4) {
                s.name = word(2);
                if (s.name != "camera" && s.name != "storage" && s.name != "check_permission")
                    return fail("a permission question is camera, storage or check_permission");
            }
            // The answer is the last word in both forms. In "answer permission camera" the word
            // camera is therefore read as the answer and refused, and in "answer permission grant"
            // the name keeps its default.
            const std::string& answer = word(count() - 1);
            if (answer != "grant" && answer != "deny") return fail("answer grant or deny");
            s.granted = answer == "grant";
            return true;
        }
        return fail("usage: answer box BUTTON [TEXT] | answer permission [KIND] grant|deny");
    }

    // Word i is the call's name and every word after it an argument, kept as text. The first dot
    // divides the name, so A.b.c gives the class A and the method b.c; both sides must be
    // non-empty.
    bool parseCallName(size_t i) {
        const std::string& full = word(i);
        const size_t dot = full.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == full.size()) {
            return fail("a host call is written Class.method, not \"" + full + "\"");
        }
        step_->name = full.substr(0, dot);
        step_->method = full.substr(dot + 1);
        for (size_t a = i + 1; a < count(); ++a)
            step_->args.push_back(word(a));
        return true;
    }

    // Shared by expect and await, so it relies on word 1 and later. For an await, parseStep has
    // already limited word 1 to pixel or node.
    bool parseExpect() {
        Step& s = *step_;
        if (count() < 2)
            return fail(
                "usage: expect scene|popup|node|call|no "
                "call|property|event|text|shared|pixel|ended "
                "...");
        const std::string what = word(1);
        if (what == "scene") {
            s.kind = StepKind::ExpectScene;
            if (!wantCount(3, 3, "expect scene CLASS")) return false;
            s.name = word(2);
            return true;
        }
        if (what == "popup") {
            s.kind = StepKind::ExpectPopup;
            if (!wantCount(3, 3, "expect popup CLASS|none")) return false;
            s.name = word(2);
            return true;
        }
        if (what == "node") {
            s.kind = StepKind::ExpectNode;
            if (!wantCount(4, 4, "expect node NODE shown|hidden|absent")) return false;
            s.name = word(3);
            if (s.name != "shown" && s.name != "hidden" && s.name != "absent") {
                return fail("a node is expected shown, hidden or absent");
            }
            if (!target(2)) return false;
            // The kind can be checked once target has parsed the word. It is the first entry
            // because the step came in without targets. A bare point names no node that could be
            // shown, hidden or absent.
            const Target::Kind kind = s.targets[0].kind;
            if (kind == Target::Kind::Design || kind == Target::Kind::Screen) {
                return fail("expect node takes a node (tag:, stag:, click:), not a point");
            }
            return true;
        }
        if (what == "call") {
            s.kind = StepKind::ExpectCall;
            if (!wantCount(3, 40, "expect call Class.method [ARG...]")) return false;
            return parseCallName(2);
        }
        if (what == "no") {
            s.kind = StepKind::ExpectNoCall;
            if (count() < 4 || word(2) != "call") {
                return fail("usage: expect no call Class.method [ARG...]");
            }
            return parseCallName(3);
        }
        if (what == "property") {
            s.kind = StepKind::ExpectProperty;
            if (!wantCount(4, 4, "expect property KEY VALUE")) return false;
            s.name = word(2);
            s.value = parseValue(words_[3]);
            return true;
        }
        if (what == "event") {
            s.kind = StepKind::ExpectEvent;
            if (!wantCount(3, 3, "expect event NAME [KEY=VALUE...]")) return false;
            s.name = word(2);
            // Every named argument is an event parameter.
            for (const auto& kv : named_)
                s.params.push_back(kv);
            // Emptied because parse treats anything left in named_ as an error. The parameters
            // come out sorted by key, not in the order written, since named_ is a map.
            named_.clear();
            return true;
        }
        if (what == "text") {
            s.kind = StepKind::ExpectText;
            if (!wantCount(3, 3, "expect text TEXT")) return false;
            s.name = word(2);
            return true;
        }
        if (what == "shared") {
            s.kind = StepKind::ExpectShared;
            if (!wantCount(3, 4, "expect shared TARGET [TEXT]")) return false;
            s.name = word(2);
            // Without TEXT the data is set to "*", the star that globMatch reads as a wildcard,
            // and not left empty.
            s.data = count() == 4 ? word(3) : "*";
            return true;
        }
        if (what == "pixel") {
            s.kind = StepKind::ExpectPixel;
            if (!wantCount(4, 4, "expect pixel POINT RRGGBB [tolerance=N]")) return false;
            if (!parseColour(word(3), s.rgba))
                return fail("the colour is RRGGBB or RRGGBBAA in hexadecimal");
            // Erased once read, so that parse does not refuse it; without it the step keeps its
            // default tolerance.
            auto it = named_.find("tolerance");
            if (it != named_.end()) {
                int64_t tolerance = 0;
                if (!parseInt(it->second, 0, 255, &tolerance)) return fail("tolerance is 0 to 255");
                s.tolerance = static_cast<int>(tolerance);
                named_.erase(it);
            }
            return target(2);
        }
        if (what == "ended") {
            s.kind = StepKind::ExpectEnded;
            return wantCount(2, 2, "expect ended");
        }
        return fail("unknown expectation \"" + what + "\"");
    }

    std::vector<Word> words_;
    std::map<std::string, std::string> named_;
    Step* step_;
    std::string* error_ = nullptr;
};

// A stream drops trailing zeros, so 683 prints as "683" where std::to_string would give
// "683.000000". It keeps six significant digits, so this is for reading and not for exact storage.
std::string number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

std::string Target::describe() const {
    std::string out;
    switch (kind) {
        case Kind::Design:
            return number(x) + "," + number(y);
        case Kind::Screen:
            return "screen:" + number(x) + "," + number(y);
        case Kind::Tag:
            out = "tag:" + std::to_string(tag);
            break;
        case Kind::StringTag:
            out = "stag:\"" + stringTag + "\"";
            break;
        case Kind::Click:
            out = "click:\"" + stringTag + "\"";
            break;
    }
    // Index 0 and a zero offset are left out, as in the short form a script would use. The "+" is
    // written even before a negative number, which is the form parseTarget reads: +0,-40.
    if (index) out += "[" + std::to_string(index) + "]";
    if (dx != 0.f || dy != 0.f) out += "+" + number(dx) + "," + number(dy);
    return out;
}

std::string Value::describe() const {
    switch (type) {
        case Type::Bool:
            return boolean ? "true" : "false";
        case Type::Int:
            return std::to_string(integer);
        case Type::Double: {
            std::ostringstream out;
            out << real;
            return out.str();
        }
        case Type::Text:
            break;
    }
    return "\"" + text + "\"";
}

// Awaited steps count too, since they carry the kind of their expectation. A new expectation kind
// must be added here, or it falls into the default and is taken for an action.
bool Step::isExpectation() const {
    switch (kind) {
        case StepKind::ExpectScene:
        case StepKind::ExpectPopup:
        case StepKind::ExpectNode:
        case StepKind::ExpectCall:
        case StepKind::ExpectNoCall:
        case StepKind::ExpectProperty:
        case StepKind::ExpectEvent:
        case StepKind::ExpectText:
        case StepKind::ExpectShared:
        case StepKind::ExpectPixel:
        case StepKind::ExpectEnded:
            return true;
        default:
            return false;
    }
}

bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    // strtoll would skip leading spaces by itself, so a quoted " 5" would pass without this test.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up, which refuses "12px" and a lone "-". ERANGE catches numbers
    // beyond 64 bits, which strtoll would otherwise clamp to the nearest limit. Both bounds are
    // included, and out is written on success alone.
    if (errno == ERANGE || !end || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

bool parseDouble(const std::string& text, double min, double max, double* out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // Hexadecimal and "inf"/"nan" are not numbers a script writer means.
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
            c != 'e' && c != 'E') {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || !end || *end || !std::isfinite(v) || v < min || v > max) return false;
    *out = v;
    return true;
}

// Matches the whole text, not a part of it, with "?" for one character and "*" for a run that may
// be empty. On a mismatch it goes back to the latest star and lets it take one character more, so
// it needs no recursion. With a*c and abcc the star first takes "b", the c matches too early with
// one c left over, and the retry lets the star take "bc".
bool globMatch(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up; stars left in the pattern can stand for nothing, while any other
    // character left means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool parseScript(const std::string& text, const std::string& name, Script* script,
                 std::string* error) {
    Script out;
    out.name = name;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted for blank and comment lines as well, so that errors and Step::line match what an
        // editor shows.
        ++number;
        std::vector<Word> words;
        std::string why;
        if (!splitWords(line, &words, &why)) {
            *error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (words.empty()) continue;
        Step step;
        step.line = number;
        // The line as written, comment and indentation included, with carriage returns and spaces
        // cut from its end.
        step.source = line;
        while (!step.source.empty() && (step.source.back() == '\r' || step.source.back() == ' ')) {
            step.source.pop_back();
        }
        if (!LineParser(std::move(words), &step).parse(&why)) {
            *error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    *script = std::move(out);
    return true;
}

// The path becomes the script's name and so begins each error message. An empty file succeeds and
// gives a script without steps.
bool loadScript(const std::string& path, Script* script, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseScript(text.str(), path, script, error);
}

}  // namespace sim
