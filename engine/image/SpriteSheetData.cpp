// Sprite-sheet plists: expat builds a small tree of plist values, which is then read as the
// frames and metadata of formats 0 to 3.
#include "engine/image/SpriteSheetData.h"

#include "engine/base/Log.h"
#include "engine/image/FileIO.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <expat.h>

namespace engine {

namespace {

// Turns sprite-sheet XML into frame records in two stages. Expat calls onStart, onText and onEnd,
// which share one Builder: a value is pushed when its tag opens and moves into its parent when the
// tag closes, so the finished root ends up in the bottom entry. parseSpriteSheet then looks up
// keys in that tree and fills one record per readable frame; structural errors end the parse,
// while a bad frame costs just that frame. The file variant supplies a texture name when the sheet
// has none, and the name stays relative until spriteSheetTexturePath joins it to the plist's
// folder.
constexpr const char* kTag = "spritesheet";
// Real sheets nest four levels deep; the cap keeps hostile files from recursing without end.
constexpr size_t kMaxPlistDepth = 32;

// Dict and Array use children, the other kinds use text. In a Dict, keys and children have equal
// length because onEnd appends to both in one step; code that indexes one by the other relies on
// this.
struct PlistNode {
    enum class Kind { Dict, Array, String, Integer, Real, True, False, Data, Date };
    Kind kind = Kind::String;
    std::string text;
    std::vector<std::string> keys;  // Dict: keys[i] names children[i]
    std::vector<PlistNode> children;

    // Null means either a missing key or a node that is not a dict. The result points into
    // children, so it is good only while the tree stays in place.
    const PlistNode* find(const char* key) const {
        if (kind != Kind::Dict) return nullptr;
        // The test runs before the decrement, so the unsigned index stops at 0 without wrapping
        // and an empty dict skips the loop.
        for (size_t i = keys.size(); i-- > 0;) {
            if (keys[i] == key) return &children[i];  // the last of duplicate keys wins
        }
        return nullptr;
    }
};

// ---- XML to plist tree -------------------------------------------------------------------

struct Builder {
    XML_Parser parser = nullptr;
    // stack, pendingKey and keyOf are pushed and popped together, so back() of each describes the
    // same open value.
    std::vector<PlistNode> stack;    // open values; stack[0] is a synthetic holder of the root
    std::vector<bool> pendingKey;    // per open value: a dict saw <key> and waits for its value
    std::vector<std::string> keyOf;  // the waiting key per open value
    // One buffer serves keys and plain values alike, because onStart refuses an element inside
    // either. It is cleared when one opens.
    std::string text;
    bool inKey = false;
    bool inLeaf = false;
    bool sawPlist = false;
    std::string error;

    // Keeps the first error. Expat may still deliver a callback after the stop, such as the end of
    // an empty-element tag, so onStart and onEnd return at once when error is set.
    void fail(const std::string& why) {
        if (error.empty()) error = why;
        XML_StopParser(parser, XML_FALSE);
    }
};

// Names match exactly, case included; kind is left unset when the result is false.
bool kindFor(const char* name, PlistNode::Kind& kind) {
    static const struct {
        const char* name;
        PlistNode::Kind kind;
    } kKinds[] = {{"dict", PlistNode::Kind::Dict},     {"array", PlistNode::Kind::Array},
                  {"string", PlistNode::Kind::String}, {"integer", PlistNode::Kind::Integer},
                  {"real", PlistNode::Kind::Real},     {"true", PlistNode::Kind::True},
                  {"false", PlistNode::Kind::False},   {"data", PlistNode::Kind::Data},
                  {"date", PlistNode::Kind::Date}};
    for (const auto& k : kKinds) {
        if (std::strcmp(name, k.name) == 0) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char**) {
    auto* b = static_cast<Builder*>(userData);
    if (!b->error.empty()) return;
    if (b->inKey || b->inLeaf) return b->fail(std::string("element <") + name + "> inside a value");
    if (std::strcmp(name, "plist") == 0) {
        // A size of 1 means that only the holder is open, so <plist> is accepted just at the
        // outermost level. It gets no node of its own.
        if (b->stack.size() != 1 || b->sawPlist) return b->fail("misplaced <plist>");
        b->sawPlist = true;
        return;
    }
    PlistNode& parent = b->stack.back();
    if (std::strcmp(name, "key") == 0) {
        // The holder has no key slot to fill, so a key needs a real dict as the innermost open
        // value.
        if (b->stack.size() == 1 || parent.kind != PlistNode::Kind::Dict) {
            return b->fail("<key> outside a dict");
        }
        if (b->pendingKey.back()) return b->fail("two keys in a row");
        b->inKey = true;
        b->text.clear();
        return;
    }
    PlistNode::Kind kind;
    if (!kindFor(name, kind)) return b->fail(std::string("unknown element <") + name + ">");
    // The holder takes exactly one value. A dict must have a waiting key first, while an array
    // takes values directly.
    if (b->stack.size() == 1) {
        if (!parent.children.empty()) return b->fail("more than one root value");
    } else if (parent.kind == PlistNode::Kind::Dict && !b->pendingKey.back()) {
        return b->fail(std::string("<") + name + "> in a dict without a key");
    } else if (parent.kind != PlistNode::Kind::Dict && parent.kind != PlistNode::Kind::Array) {
        return b->fail("value inside a plain value");
    }
    // The size includes the holder: 32 nested values make it 33, so the 33rd level is the first
    // one refused.
    if (b->stack.size() > kMaxPlistDepth) return b->fail("values nested too deeply");
    PlistNode node;
    node.kind = kind;
    // The push may reallocate the stack and leave parent dangling, so parent must not be used from
    // here on.
    b->stack.push_back(std::move(node));
    b->pendingKey.push_back(false);
    b->keyOf.emplace_back();
    b->inLeaf = kind != PlistNode::Kind::Dict && kind != PlistNode::Kind::Array;
    b->text.clear();
}

void XMLCALL onEnd(void* userData, const XML_Char* name) {
    auto* b = static_cast<Builder*>(userData);
    if (!b->error.empty()) return;
    if (std::strcmp(name, "plist") == 0) return;
    if (std::strcmp(name, "key") == 0) {
        b->inKey = false;
        // The key belongs to the enclosing dict, whose entry is on top because keys are never
        // pushed. It waits there until the next value closes.
        b->pendingKey.back() = true;
        b->keyOf.back() = b->text;
        return;
    }
    if (b->stack.size() < 2) return b->fail("unbalanced elements");
    // Reached when a dict closes right after a key. Plain values and arrays never have the flag
    // set.
    if (b->pendingKey.back()) return b->fail("key \"" + b->keyOf.back() + "\" without a value");
    // The node is moved out before the pop, and the parent is looked up only afterwards, when it
    // has become the top entry.
    PlistNode node = std::move(b->stack.back());
    b->stack.pop_back();
    b->pendingKey.pop_back();
    b->keyOf.pop_back();
    if (b->inLeaf) node.text = b->text;
    b->inLeaf = false;
    PlistNode& parent = b->stack.back();
    if (parent.kind == PlistNode::Kind::Dict && b->stack.size() > 1) {
        // The key waited in the parent's entry while the value was open, so nested dicts could use
        // their own entries without overwriting it.
        parent.keys.push_back(std::move(b->keyOf.back()));
        b->keyOf.back().clear();
        b->pendingKey.back() = false;
    }
    parent.children.push_back(std::move(node));
}

void XMLCALL onText(void* userData, const XML_Char* s, int len) {
    auto* b = static_cast<Builder*>(userData);
    // Expat may split one text into several calls, so the pieces are appended. Text between
    // elements, such as indentation, is dropped.
    if (b->inKey || b->inLeaf) b->text.append(s, size_t(len));
}

// root is written only on success, and error only on failure.
bool buildTree(const std::string& xml, PlistNode& root, std::string& error) {
    Builder b;
    b.parser = XML_ParserCreate(nullptr);  // the document's own encoding
    if (!b.parser) {
        error = "out of memory";
        return false;
    }
    b.stack.emplace_back();
    // As an Array the holder needs no keys, so the root value closes into it like any array
    // element.
    b.stack.back().kind = PlistNode::Kind::Array;  // the holder
    b.pendingKey.push_back(false);
    b.keyOf.emplace_back();
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(b.parser, onText);
    // XML_Parse takes an int length, so a larger text is marked with -1 and never handed over.
    const int len = xml.size() > size_t(INT32_MAX) ? -1 : int(xml.size());
    // XML_TRUE marks this as the last piece, which makes expat report elements left open as an
    // error.
    bool ok = len >= 0 && XML_Parse(b.parser, xml.data(), len, XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        // A stop from fail() makes expat report just an abort, so the Builder's own message goes
        // first.
        if (!b.error.empty()) {
            error = b.error;
        } else if (len < 0) {
            error = "file too large";
        } else {
            error = std::string(XML_ErrorString(XML_GetErrorCode(b.parser))) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(b.parser));
        }
    } else if (b.stack.size() != 1 || b.stack[0].children.empty()) {
        ok = false;
        error = "no value in the document";
    } else {
        root = std::move(b.stack[0].children[0]);
    }
    XML_ParserFree(b.parser);
    return ok;
}

// ---- Values --------------------------------------------------------------------------------

// Skips spaces, then expects c.
bool expectChar(const char*& p, char c) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (*p != c) return false;
    ++p;
    return true;
}

// Advances p past the number, and leaves out unchanged on failure.
bool readNumber(const char*& p, float& out) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod also accepts "inf" and "nan", which isfinite rejects. Whole numbers up to the 1e7
    // limit stay exact in a float, which holds integers exactly up to 16,777,216.
    if (end == p || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
    out = float(v);
    p = end;
    return true;
}

// Works on its own copy of the pointer, so the caller's position does not move.
bool atEnd(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return *p == '\0';
}

// A failure partway may leave a already written, so callers must discard both values when this
// returns false.
bool readPair(const char*& p, float& a, float& b) {
    return expectChar(p, '{') && readNumber(p, a) && expectChar(p, ',') && readNumber(p, b) &&
           expectChar(p, '}');
}

// "{x,y}"
bool parsePair(const PlistNode* node, float& a, float& b) {
    if (!node || node->kind != PlistNode::Kind::String) return false;
    const char* p = node->text.c_str();
    return readPair(p, a, b) && atEnd(p);
}

// "{{x,y},{w,h}}"
bool parseRect(const PlistNode* node, Rect& r) {
    if (!node || node->kind != PlistNode::Kind::String) return false;
    const char* p = node->text.c_str();
    float x, y, w, h;
    // For "{{2,4},{30,40}}" the outer brace is consumed first, then readPair takes "{2,4}" and
    // "{30,40}" with the comma between them. r is assigned only once the whole text has matched.
    if (!(expectChar(p, '{') && readPair(p, x, y) && expectChar(p, ',') && readPair(p, w, h) &&
          expectChar(p, '}') && atEnd(p))) {
        return false;
    }
    r = Rect(x, y, w, h);
    return true;
}

bool parseNumber(const PlistNode* node, float& out) {
    if (!node) return false;
    if (node->kind != PlistNode::Kind::Integer && node->kind != PlistNode::Kind::Real &&
        node->kind != PlistNode::Kind::String) {
        return false;
    }
    const char* p = node->text.c_str();
    // The whole text must be a number: "12px" fails at atEnd, although out already holds 12 by
    // then.
    return readNumber(p, out) && atEnd(p);
}

// Missing means false; anything but <true/>/<false/> (or a number) is an error.
bool parseBool(const PlistNode* node, bool& out) {
    out = false;
    if (!node) return true;
    if (node->kind == PlistNode::Kind::True || node->kind == PlistNode::Kind::False) {
        out = node->kind == PlistNode::Kind::True;
        return true;
    }
    float v;
    if (!parseNumber(node, v)) return false;
    // Zero is false and any other number is true. A string such as "true" is not a number and has
    // failed above.
    out = v != 0.f;
    return true;
}

// The first name wins by presence alone: if its value is malformed, the second is not tried.
const PlistNode* either(const PlistNode& dict, const char* a, const char* b) {
    const PlistNode* n = dict.find(a);
    return n ? n : dict.find(b);
}

// Formats 1 to 3: rectangle, offset and sizes as brace strings.
bool readStringFrame(const PlistNode& d, SpriteFrameData& f) {
    if (!parseRect(either(d, "frame", "textureRect"), f.rect)) return false;
    // Replaces the size but keeps the position: "{{2,4},{40,30}}" with a spriteSize of "{30,40}"
    // gives a rect at 2,4 sized 30 by 40.
    if (const PlistNode* spriteSize = d.find("spriteSize")) {
        if (!parsePair(spriteSize, f.rect.size.width, f.rect.size.height)) return false;
    }
    const PlistNode* offset = either(d, "offset", "spriteOffset");
    if (offset && !parsePair(offset, f.offset.x, f.offset.y)) return false;
    if (!parseBool(either(d, "rotated", "textureRotated"), f.rotated)) return false;
    const PlistNode* source = either(d, "sourceSize", "spriteSourceSize");
    if (source) {
        if (!parsePair(source, f.sourceSize.width, f.sourceSize.height)) return false;
    } else {
        // Without a source size the frame counts as untrimmed. This must follow the spriteSize
        // step to copy the final size.
        f.sourceSize = f.rect.size;
    }
    return true;
}

// Format 0: separate numbers; the original size may be written negative.
bool readNumberFrame(const PlistNode& d, SpriteFrameData& f) {
    float x, y, w, h;
    if (!parseNumber(d.find("x"), x) || !parseNumber(d.find("y"), y) ||
        !parseNumber(d.find("width"), w) || !parseNumber(d.find("height"), h)) {
        return false;
    }
    f.rect = Rect(x, y, w, h);
    // parseNumber fails on a missing node, so presence is tested first: an absent offset keeps its
    // default, a malformed one rejects the frame.
    if (d.find("offsetX") && !parseNumber(d.find("offsetX"), f.offset.x)) return false;
    if (d.find("offsetY") && !parseNumber(d.find("offsetY"), f.offset.y)) return false;
    float ow = w, oh = h;
    if (d.find("originalWidth") && !parseNumber(d.find("originalWidth"), ow)) return false;
    if (d.find("originalHeight") && !parseNumber(d.find("originalHeight"), oh)) return false;
    // An originalWidth of -64 becomes 64. The rect keeps its sign, so a negative width or height
    // is still refused by parseSpriteSheet.
    f.sourceSize = Size(std::fabs(ow), std::fabs(oh));
    f.rotated = false;
    return true;
}

// "aliases": an array of names. Bad entries are left out; the frame itself is kept.
void readAliases(const PlistNode& d, SpriteFrameData& f) {
    // f.name must be set before this call, since it is compared with the aliases and named in the
    // log lines.
    const PlistNode* list = d.find("aliases");
    if (!list) return;
    if (list->kind != PlistNode::Kind::Array) {
        ENGINE_LOGW(kTag, "frame \"%s\": \"aliases\" is not an array; ignored", f.name.c_str());
        return;
    }
    for (const PlistNode& alias : list->children) {
        if (alias.kind != PlistNode::Kind::String || alias.text.empty()) {
            ENGINE_LOGW(kTag, "frame \"%s\": an alias that is not a name; ignored", f.name.c_str());
            continue;
        }
        if (alias.text != f.name) f.aliases.push_back(alias.text);
    }
}

}  // namespace

bool parseSpriteSheet(const std::string& xml, SpriteSheetData& out) {
    // Emptied up front, while results gather in a local sheet, so no failure leaves half a sheet
    // in out.
    out = SpriteSheetData();
    PlistNode root;
    std::string error;
    if (!buildTree(xml, root, error)) {
        ENGINE_LOGW(kTag, "malformed plist: %s", error.c_str());
        return false;
    }
    if (root.kind != PlistNode::Kind::Dict) {
        ENGINE_LOGW(kTag, "plist root is not a dict");
        return false;
    }
    const PlistNode* frames = root.find("frames");
    if (!frames || frames->kind != PlistNode::Kind::Dict) {
        ENGINE_LOGW(kTag, "plist has no \"frames\" dict");
        return false;
    }
    SpriteSheetData sheet;
    // Metadata is optional; without it, or without a format entry, format stays 0.
    if (const PlistNode* meta = root.find("metadata")) {
        if (meta->kind != PlistNode::Kind::Dict) {
            ENGINE_LOGW(kTag, "\"metadata\" is not a dict");
            return false;
        }
        if (const PlistNode* format = meta->find("format")) {
            float f = -1.f;
            // A value such as 1.5 passes the range test but differs from its floor, so it is
            // refused; 2.0 is accepted as 2.
            if (!parseNumber(format, f) || f < 0.f || f > 3.f || f != std::floor(f)) {
                ENGINE_LOGW(kTag, "unsupported sheet format \"%s\" (0 to 3 are known)",
                            format->text.c_str());
                return false;
            }
            sheet.format = int(f);
        }
        // The second name is tried when the first is missing, empty or not a string.
        for (const char* key : {"textureFileName", "realTextureFileName"}) {
            const PlistNode* name = meta->find(key);
            if (name && name->kind == PlistNode::Kind::String && !name->text.empty()) {
                sheet.textureFile = name->text;
                break;
            }
        }
    }
    // Walks by index instead of calling find, so frames with duplicate names are all kept, in file
    // order.
    for (size_t i = 0; i < frames->children.size(); ++i) {
        const PlistNode& d = frames->children[i];
        SpriteFrameData f;
        f.name = frames->keys[i];
        bool ok = d.kind == PlistNode::Kind::Dict;
        if (ok) {
            // Read by the keys present, whatever the declared format: packers mix them up.
            const bool braces = d.find("frame") || d.find("textureRect");
            // One brace key is enough to choose the string reader, and there is no falling back to
            // the number reader if it fails.
            ok = braces ? readStringFrame(d, f) : readNumberFrame(d, f);
        }
        // The readers accept signed numbers, so negative sizes are refused here; zero passes.
        if (ok && (f.rect.size.width < 0.f || f.rect.size.height < 0.f ||
                   f.sourceSize.width < 0.f || f.sourceSize.height < 0.f)) {
            ok = false;
        }
        if (!ok) {
            ENGINE_LOGW(kTag, "frame \"%s\" skipped: unreadable rectangle, offset or size",
                        f.name.c_str());
            continue;
        }
        readAliases(d, f);
        sheet.frames.push_back(std::move(f));
    }
    // Reached even when every frame was skipped, so success does not promise a non-empty frame
    // list.
    out = std::move(sheet);
    return true;
}

bool parseSpriteSheetFile(const std::string& path, SpriteSheetData& out) {
    out = SpriteSheetData();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kTag, kMaxSheetFileBytes)) return false;
    if (!parseSpriteSheet(std::string(bytes.begin(), bytes.end()), out)) {
        ENGINE_LOGW(kTag, "cannot read sheet \"%s\"", path.c_str());
        return false;
    }
    // Done here because parseSpriteSheet does not know the path. For "ui/hero.plist" the base is
    // "hero.plist", cut at the dot to "hero", giving "hero.png". The folder is removed first so
    // that a dot in a folder name is not taken for the extension.
    if (out.textureFile.empty()) {
        const size_t slash = path.find_last_of('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = base.find_last_of('.');
        if (dot != std::string::npos) base.erase(dot);
        out.textureFile = base + ".png";
        ENGINE_LOGD(kTag, "sheet \"%s\" names no texture; using \"%s\"", path.c_str(),
                    out.textureFile.c_str());
    }
    return true;
}

std::string spriteSheetTexturePath(const std::string& plistPath, const std::string& textureFile) {
    // An empty name is returned as it is, so callers do not get a bare folder path.
    if (textureFile.empty() || textureFile[0] == '/') return textureFile;
    const size_t slash = plistPath.find_last_of('/');
    if (slash == std::string::npos) return textureFile;
    // The slash is kept in the prefix: "ui/hero.plist" and "hero.png" give "ui/hero.png".
    return plistPath.substr(0, slash + 1) + textureFile;
}

}  // namespace engine
