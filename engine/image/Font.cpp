// FreeType faces, the face cache, UTF-8 decoding, line breaking and glyph drawing for labels.
// Glyph bitmaps are cached per face, size and glyph, so redrawing a label's text is cheap.
#include "engine/image/Font.h"

#include "engine/base/Log.h"
#include "engine/image/FileIO.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

namespace engine {

namespace {

// Turns text into measured lines and pictures. Font::get resolves a name to a face held in a
// process-wide registry; measure and render then share layoutLocked, which sizes the face, decodes
// the text, picks a glyph for each character from this face or a fallback, and breaks lines.
// Positions and advances stay in 1/64 pixel until the end, where they are rounded to whole pixels.
// Methods ending in Locked need the caller to hold the lock. Locks are taken in the order face,
// then registry or fallback face, then library; reversing it can deadlock.
constexpr const char* kTag = "font";
constexpr char32_t kReplacement = 0xFFFD;

// Where the bundled default face is looked for when nothing else is set: the desktop's DejaVu
// Sans (fonts-dejavu-core) and the faces every Android device carries.
const char* const kDefaultFontLocations[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/system/fonts/Roboto-Regular.ttf",
    "/system/fonts/DroidSans.ttf",
};

// One FreeType library for the process. Creating and destroying faces on it must not race,
// so those calls hold this lock; each face has its own lock for everything else.
std::mutex& libraryMutex() {
    static std::mutex m;
    return m;
}

// Starts FreeType on first use. A failed start is remembered as null and not tried again, so both
// init methods test the result before they make a face.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            ENGINE_LOGE(kTag, "FreeType cannot start");
            return FT_Library(nullptr);
        }
        return l;
    }();
    return lib;
}

// Faces that hold the scripts the default face lacks: Android's CJK and Korean faces, the
// desktop's Noto CJK and Droid fallback, and DejaVu Sans for resource fonts missing symbols.
const char* const kFallbackFontLocations[] = {
    "/system/fonts/NotoSansCJK-Regular.ttc",
    "/system/fonts/NotoSansKR-Regular.otf",
    "/system/fonts/NotoSansSC-Regular.otf",
    "/system/fonts/NotoSansJP-Regular.otf",
    "/system/fonts/DroidSansFallback.ttf",
    "/system/fonts/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// The mutex guards every field. Faces in the map can be purged, but fallbacks only move from one
// list to the other, because layouts hold plain pointers to them without a reference.
struct Registry {
    std::mutex mutex;
    std::string defaultPath;             // set by setDefaultFontPath
    std::map<std::string, Font*> faces;  // by path; each holds one reference
    std::vector<std::string> fallbackPaths;
    bool fallbackPathsSet = false;
    bool fallbacksLoaded = false;
    std::vector<Font*> fallbacks;  // retained and never released: layouts point at them
    std::vector<Font*> retired;    // fallbacks replaced by setFallbackFontPaths, kept alive
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: faces may be used at exit
    return *r;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasFontExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// Break opportunities; the no-break space is deliberately not one.
bool isSpace(char32_t c) {
    return c == ' ' || c == 0x3000;
}

// Scripts written without spaces may break between any two characters.
bool breaksAnywhere(char32_t c) {
    // U+3000 falls in the first range as well as in isSpace. Hangul syllables (from U+AC00) lie
    // outside all four, so Korean text breaks at spaces only.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Pixels to 26.6 fixed point, the unit FreeType uses for sizes and advances: 1.5 px becomes 96.
int32_t to26_6(float px) {
    return int32_t(std::lround(double(px) * 64.0));
}
// Rounds up to whole pixels: 64 gives 1, 65 gives 2. The sum is widened first so that adding 63
// cannot overflow.
int ceilPixels(int32_t v26) {
    return int((int64_t(v26) + 63) >> 6);
}

// The caller holds reg.mutex. The pointer is borrowed from the cache, and a failed load is not
// remembered, so the same path is read again on the next request.
Font* loadCachedLocked(Registry& reg, const std::string& path) {
    auto it = reg.faces.find(path);
    if (it != reg.faces.end()) return it->second;
    Font* font = Font::newFromFile(path);  // the cache keeps this reference
    if (!font) return nullptr;
    reg.faces[path] = font;
    return font;
}

}  // namespace

// ---- Faces -------------------------------------------------------------------------------------

Font* Font::createFromMemory(std::vector<uint8_t> bytes) {
    return createWith<Font>([&](Font* f) { return f->initWithBytes(std::move(bytes), ""); });
}

// Bypasses the cache: each call reads the file and builds a new face, which the caller must retain
// to keep.
Font* Font::createFromFile(const std::string& path) {
    Font* font = newFromFile(path);
    if (font) font->autorelease();
    return font;
}

// Returns a face with one reference that belongs to the caller, not autoreleased, which lets the
// cache hold it for as long as it likes.
Font* Font::newFromFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kTag, kMaxFontFileBytes)) return nullptr;
    Font* font = new (std::nothrow) Font();
    if (!font) return nullptr;
    if (!font->initWithBytes(std::move(bytes), path)) {
        font->release();
        ENGINE_LOGW(kTag, "\"%s\" is not a font FreeType can read", path.c_str());
        return nullptr;
    }
    return font;
}

bool Font::initWithBytes(std::vector<uint8_t> bytes, const std::string& path) {
    // FreeType does not copy the data of a memory face, so bytes_ has to stay unchanged until
    // FT_Done_Face has run. The destructor body does that before the members go.
    bytes_ = std::move(bytes);
    path_ = path;
    if (bytes_.empty()) {
        ENGINE_LOGW(kTag, "empty font data");
        return false;
    }
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Library lib = library();
    FT_Face face = nullptr;
    // Face index 0: from a .ttc collection only the first face is used.
    if (!lib || FT_New_Memory_Face(lib, bytes_.data(), FT_Long(bytes_.size()), 0, &face) != 0) {
        ENGINE_LOGW(kTag, "FreeType rejects the font data (%zu bytes)", bytes_.size());
        return false;
    }
    return finishInit(face);
}

// Lets FreeType read the file by itself instead of loading it into bytes_, which stays empty.
// Failure to open is left for the caller to log.
bool Font::initWithPath(const std::string& path) {
    path_ = path;
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Library lib = library();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
    return finishInit(face);
}

// Takes over the face, with libraryMutex held by the caller. A rejected face is freed here and
// face_ stays unset, so the destructor does not free it a second time.
bool Font::finishInit(FT_Face face) {
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        ENGINE_LOGW(kTag, "bitmap-only fonts are not supported");
        return false;
    }
    // Lookups pass Unicode code points to FT_Get_Char_Index, so the matching character map has to
    // be active.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    face_ = face;
    return true;
}

Font::~Font() {
    if (face_) {
        std::lock_guard<std::mutex> lock(libraryMutex());
        FT_Done_Face(face_);
    }
}

void Font::setDefaultFontPath(const std::string& path) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.defaultPath = path;
}

// The set path wins, then the environment variable, then the first built-in location that exists.
// The first two are returned without a check, so a wrong one makes get fail instead of moving on
// to the list.
std::string Font::defaultFontPath() {
    std::string set;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        set = reg.defaultPath;
    }
    if (!set.empty()) return set;
    if (const char* env = std::getenv("NUMBAROO_DEFAULT_FONT")) {
        if (*env) return env;
    }
    for (const char* candidate : kDefaultFontLocations) {
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

// Takes an existing path, a font file name to search for, or any other name, which silently means
// the default face. A file that is found but cannot be loaded also ends at the default. The result
// is borrowed from the cache: retain it to keep it beyond purgeCache.
Font* Font::get(const std::string& nameOrPath) {
    std::string path;
    if (isRegularFile(nameOrPath)) {
        path = nameOrPath;
    } else if (hasFontExtension(nameOrPath) && !FileUtils::isAbsolutePath(nameOrPath)) {
        path = FileUtils::getInstance()->fullPathForFilename(nameOrPath);
        if (path.empty()) {
            ENGINE_LOGW(kTag, "font file \"%s\" not found; using the default face",
                        nameOrPath.c_str());
        }
    } else if (hasFontExtension(nameOrPath)) {
        ENGINE_LOGW(kTag, "font file \"%s\" not found; using the default face", nameOrPath.c_str());
    }
    Registry& reg = registry();
    if (!path.empty()) {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (Font* font = loadCachedLocked(reg, path)) return font;
    }
    // defaultFontPath locks the registry itself and the mutex is not recursive, so the lock above
    // must have ended by now.
    const std::string fallback = defaultFontPath();
    if (fallback.empty()) {
        ENGINE_LOGE(kTag,
                    "no default face found (set NUMBAROO_DEFAULT_FONT or install DejaVu Sans)");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(reg.mutex);
    Font* font = loadCachedLocked(reg, fallback);
    if (!font) {
        ENGINE_LOGE(kTag, "the default face \"%s\" cannot be loaded", fallback.c_str());
        return nullptr;
    }
    return font;
}

void Font::purgeCache() {
    std::map<std::string, Font*> faces;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // Swapped out under the lock and released after it, so destructors do not run while the
        // registry is held. Faces retained elsewhere live on, and a later get loads a fresh copy.
        faces.swap(reg.faces);
    }
    for (auto& entry : faces) {
        entry.second->release();
    }
}

void Font::setFallbackFontPaths(const std::vector<std::string>& paths) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.fallbackPaths = paths;
    // Tells an explicitly empty list, which means no fallbacks, from one that was never set, which
    // means the environment variable or the built-in locations.
    reg.fallbackPathsSet = true;
    reg.fallbacksLoaded = false;
    // Faces already handed out stay alive (a layout on another thread may hold them); the
    // registry simply stops offering them.
    reg.retired.insert(reg.retired.end(), reg.fallbacks.begin(), reg.fallbacks.end());
    reg.fallbacks.clear();
}

std::vector<Font*> Font::fallbacksSnapshot() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (!reg.fallbacksLoaded) {
        // Set before loading, so paths that fail are tried and logged once and not again for every
        // missing character.
        reg.fallbacksLoaded = true;
        std::vector<std::string> paths = reg.fallbackPaths;
        if (!reg.fallbackPathsSet) {
            const char* env = std::getenv("NUMBAROO_FALLBACK_FONTS");
            if (env && *env) {
                const std::string list = env;
                size_t from = 0;
                // Splits at colons and skips empty parts: "a::b" gives "a" and "b". Without a
                // colon left, the end of the string stands in for one, and from then passes the
                // size and ends the loop.
                while (from <= list.size()) {
                    const size_t colon = std::min(list.find(':', from), list.size());
                    if (colon > from) paths.push_back(list.substr(from, colon - from));
                    from = colon + 1;
                }
            } else {
                for (const char* candidate : kFallbackFontLocations) {
                    // Built-in candidates that do not exist are dropped quietly; paths given by
                    // the app or the environment are kept, so a wrong one gets a warning below.
                    if (isRegularFile(candidate)) paths.push_back(candidate);
                }
            }
        }
        for (const std::string& path : paths) {
            if (Font* font = Font::newFallback(path)) {
                reg.fallbacks.push_back(font);
            } else {
                ENGINE_LOGW(kTag, "fallback face \"%s\" cannot be loaded", path.c_str());
            }
        }
        if (reg.fallbacks.empty()) ENGINE_LOGI(kTag, "no fallback faces");
    }
    return reg.fallbacks;
}

std::vector<std::string> Font::fallbackFontPaths() {
    std::vector<std::string> out;
    for (Font* f : fallbacksSnapshot()) {
        out.push_back(f->path());
    }
    return out;
}

// Makes a separate object even when the face cache holds the same path. A layout that holds its
// own face's lock can therefore lock a fallback without waiting for itself.
Font* Font::newFallback(const std::string& path) {
    Font* font = new (std::nothrow) Font();
    if (!font) return nullptr;
    if (!font->initWithPath(path)) {
        font->release();
        return nullptr;
    }
    return font;
}

// Answers 0, FreeType's index for a missing glyph, when this face lacks the character.
uint32_t Font::fallbackCharIndex(char32_t c) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return face_ ? FT_Get_Char_Index(face_, FT_ULong(c)) : 0;
}

// Sizes the fallback again for each call, because a label of another size may have used it in
// between. The result is in 1/64 pixel, 0 if the size is refused.
int32_t Font::fallbackAdvance(uint32_t index, float fontSize) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!setSizeLocked(fontSize)) return 0;
    return glyphLocked(index)->advance;
}

std::string Font::familyName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return face_ && face_->family_name ? face_->family_name : "";
}

bool Font::hasKerning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return face_ && FT_HAS_KERNING(face_);
}

bool Font::hasGlyph(char32_t c) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return face_ && FT_Get_Char_Index(face_, FT_ULong(c)) != 0;
}

float Font::lineHeight(float fontSize) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!setSizeLocked(fontSize)) return 0.f;
    return float(ceilPixels(int32_t(face_->size->metrics.height)));
}

size_t Font::cachedGlyphCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return glyphs_.size();
}

// ---- UTF-8 ---------------------------------------------------------------------------------

std::u32string Font::decodeUtf8(const std::string& text) {
    std::u32string out;
    // One character per byte is the most that can come out, since every step consumes at least one
    // byte.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so they
        // count as stray bytes. Example: E2 82 AC starts with cp 2, becomes 0x82, then 0x20AC, the
        // euro sign.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // refused before anything beyond it is read.
        bool valid = i + size_t(extra) < n;
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char cc = s[i + size_t(k)];
            if ((cc & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        // Refuses overlong forms, values past the Unicode range and surrogates: E0 80 80 decodes
        // to 0, below the 0x800 a three-byte form must reach.
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(kReplacement);
            // Only the lead byte is consumed, so decoding picks up again at the next valid
            // character: E2 82 41 gives two replacement characters and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// ---- Glyphs --------------------------------------------------------------------------------

bool Font::setSizeLocked(float fontSize) const {
    if (!face_) return false;
    if (!(fontSize >= kMinFontSize)) fontSize = kMinFontSize;  // also catches NaN
    if (fontSize > kMaxFontSize) fontSize = kMaxFontSize;
    // Compared in 1/64 pixel, so sizes that round to the same step share one setting and one set
    // of cached glyphs. At 72 dpi a point is a pixel: 16 px is 1024.
    const long key = long(to26_6(fontSize));
    if (key == sizeKey_) return true;
    if (FT_Set_Char_Size(face_, 0, key, 72, 72) != 0) {
        ENGINE_LOGW(kTag, "cannot size the face to %.1f px", double(fontSize));
        // The face's real size is now uncertain; -1 makes the next call set it again.
        sizeKey_ = -1;
        return false;
    }
    sizeKey_ = key;
    return true;
}

// Needs a successful setSizeLocked first, since the current size is part of the key. The pointer
// holds only until the next call, which may empty the cache, so callers use it at once.
const Font::Glyph* Font::glyphLocked(uint32_t index) const {
    const uint64_t key = (uint64_t(uint32_t(sizeKey_)) << 32) | index;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;

    Glyph g;
    // A glyph that fails to load is still cached, empty and with no advance, so it is not tried
    // again on each redraw.
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
        FT_GlyphSlot slot = face_->glyph;
        // Taken before rendering, so a glyph whose outline cannot be drawn still keeps its space
        // in the line.
        g.advance = int32_t(slot->advance.x);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(bm.width);
            g.rows = int(bm.rows);
            g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
            const int pitch = bm.pitch;
            for (int y = 0; y < g.rows; ++y) {
                // A negative pitch means rows are stored bottom first: with 10 rows, y = 0 reads
                // the tenth row in memory. The copy is top first and has no padding.
                const unsigned char* src =
                    pitch >= 0 ? bm.buffer + size_t(y) * size_t(pitch)
                               : bm.buffer + size_t(g.rows - 1 - y) * size_t(-pitch);
                uint8_t* dst = g.coverage.data() + size_t(y) * size_t(g.width);
                for (int x = 0; x < g.width; ++x) {
                    switch (bm.pixel_mode) {
                        case FT_PIXEL_MODE_GRAY:
                            dst[x] = src[x];
                            break;
                        case FT_PIXEL_MODE_MONO:
                            // One bit per pixel, leftmost in the high bit: x = 10 reads byte 1
                            // with mask 0x20.
                            dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                            break;
                        case FT_PIXEL_MODE_BGRA:
                            // Only the alpha of a colour glyph is kept, so it is drawn in the text
                            // colour like any other.
                            dst[x] = src[x * 4 + 3];
                            break;
                        default:
                            dst[x] = 0;
                            break;
                    }
                }
            }
        }
    } else {
        ENGINE_LOGD(kTag, "glyph %u cannot be loaded", index);
    }
    const size_t bytes = sizeof(Glyph) + g.coverage.size();
    // The whole cache is dropped when either limit would be passed, before the new glyph goes in.
    // One larger than the byte limit is therefore still stored and returned.
    if (glyphs_.size() >= kMaxCachedGlyphs || glyphBytes_ + bytes > kMaxGlyphCacheBytes) {
        glyphs_.clear();
        glyphBytes_ = 0;
    }
    glyphBytes_ += bytes;
    return &glyphs_.emplace(key, std::move(g)).first->second;
}

// Takes the current size of the face for granted and answers in 1/64 pixel. A left id with index 0
// adds nothing.
int32_t Font::kerningLocked(const GlyphId& left, const GlyphId& right) const {
    // Only pairs within this face have kerning; none across faces.
    if (!left.index || left.slot || right.slot || !FT_HAS_KERNING(face_)) return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(face_, left.index, right.index, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return int32_t(delta.x);
}

// Slot 0 is this face and slot k + 1 is layout.fallbacks[k], so slot 2 means fallbacks[1].
int32_t Font::advanceLocked(const GlyphId& id, const Layout& layout, float fontSize) const {
    if (id.slot == 0) return glyphLocked(id.index)->advance;
    return layout.fallbacks[id.slot - 1]->fallbackAdvance(id.index, fontSize);
}

// Runs draw while the lock of the face that owns the glyph is held; otherwise another thread could
// empty that cache during the copy. A fallback that cannot be sized draws nothing.
template <class Draw>
void Font::withGlyphLocked(const GlyphId& id, const Layout& layout, float fontSize,
                           Draw&& draw) const {
    if (id.slot == 0) {
        draw(*glyphLocked(id.index));
        return;
    }
    const Font* fallback = layout.fallbacks[id.slot - 1];
    std::lock_guard<std::mutex> lock(fallback->mutex_);
    if (fallback->setSizeLocked(fontSize)) draw(*fallback->glyphLocked(id.index));
}

// ---- Layout --------------------------------------------------------------------------------

bool Font::layoutLocked(const std::string& text, float fontSize, float wrapWidth,
                        Layout& layout) const {
    // Must come first: the metrics, advances and kerning below all depend on the face's current
    // size.
    if (!setSizeLocked(fontSize)) return false;
    const FT_Size_Metrics& m = face_->size->metrics;
    layout.lineHeight = ceilPixels(int32_t(m.height));
    layout.ascender = ceilPixels(int32_t(m.ascender));
    // Empty text has line metrics but no lines, so it measures 0 high, whereas a single newline
    // gives two empty lines.
    if (text.empty()) return true;

    const int32_t wrap = wrapWidth > 0.f ? to26_6(wrapWidth) : 0;
    const std::u32string chars = decodeUtf8(text);
    std::u32string para;
    std::vector<GlyphId> indices;
    // The fallback list is fetched at the first character this face lacks, and once per layout, so
    // all slots refer to the same list even if setFallbackFontPaths runs meanwhile.
    bool fallbacksAsked = false;

    auto emitParagraph = [&]() {
        indices.resize(para.size());
        for (size_t i = 0; i < para.size(); ++i) {
            indices[i] = GlyphId{0, FT_Get_Char_Index(face_, FT_ULong(para[i]))};
            // If no fallback has the character either, the id stays at index 0 of this face, which
            // draws its missing-glyph shape.
            if (indices[i].index) continue;
            if (!fallbacksAsked) {
                layout.fallbacks = fallbacksSnapshot();
                fallbacksAsked = true;
            }
            for (size_t k = 0; k < layout.fallbacks.size(); ++k) {
                const uint32_t index = layout.fallbacks[k]->fallbackCharIndex(para[i]);
                if (index) {
                    indices[i] = GlyphId{uint32_t(k + 1), index};
                    break;
                }
            }
        }
        size_t start = 0;
        bool first = true;
        // The first pass always runs, so an empty paragraph still yields a blank line.
        while (first || start < para.size()) {
            if (!first) {
                // Only continued lines lose leading spaces; the first line of a paragraph keeps
                // its indent.
                while (start < para.size() && isSpace(para[start]))
                    ++start;
                if (start >= para.size()) break;
            }
            first = false;
            // Greedy: take characters until a visible one would cross the wrap width, then
            // break at the last opportunity (after a space, or beside a CJK character).
            size_t end = para.size();
            // end closes the drawn part of the line and next is where the following line starts.
            // They differ at a space, which belongs to neither.
            size_t next = para.size();
            size_t breakEnd = 0, breakNext = 0;
            bool haveBreak = false;
            int32_t x = 0;
            GlyphId prev;
            for (size_t j = start; j < para.size(); ++j) {
                const char32_t c = para[j];
                if (j > start && breaksAnywhere(c)) {
                    breakEnd = breakNext = j;
                    haveBreak = true;
                }
                const int32_t advance =
                    kerningLocked(prev, indices[j]) + advanceLocked(indices[j], layout, fontSize);
                // The first character is always taken, however narrow the wrap, so every line
                // moves forward. Spaces may run past the edge because they are trimmed below.
                if (wrap > 0 && j > start && !isSpace(c) && x + advance > wrap) {
                    // With 10 px per character and a 50 px wrap, "aaa bbb" overflows at index 5;
                    // the space left breakEnd 3 and breakNext 4, giving "aaa" and "bbb". A break
                    // at the very start is ignored, since it would give an empty line.
                    if (haveBreak && breakEnd > start) {
                        end = breakEnd;
                        next = breakNext;
                    } else {
                        end = next = j;  // one word wider than the line: cut it
                    }
                    break;
                }
                x += advance;
                prev = indices[j];
                if (isSpace(c)) {
                    breakEnd = j;
                    breakNext = j + 1;
                    haveBreak = true;
                } else if (breaksAnywhere(c)) {
                    breakEnd = breakNext = j + 1;
                    haveBreak = true;
                }
            }
            // Trailing spaces do not count in the width, so centred and right-aligned lines sit by
            // their visible text.
            while (end > start && isSpace(para[end - 1]))
                --end;
            Line line;
            // Positions are computed afresh because the break may lie well before the character
            // that overflowed. No kerning carries over from the line above.
            int32_t pen = 0;
            GlyphId left;
            for (size_t j = start; j < end; ++j) {
                pen += kerningLocked(left, indices[j]);
                line.glyphs.push_back({indices[j], pen});
                pen += advanceLocked(indices[j], layout, fontSize);
                left = indices[j];
            }
            line.width = pen;
            layout.width = std::max(layout.width, pen);
            layout.lines.push_back(std::move(line));
            start = next;
        }
        para.clear();
    };

    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // Drops the first half of a CR LF pair so it ends one paragraph, not two; a lone CR ends
        // one as well.
        if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            emitParagraph();
            continue;
        }
        // Has to precede the control character test, which would otherwise drop the tab and join
        // two words.
        if (c == '\t') c = ' ';
        if (c < 0x20 || c == 0x7F) continue;
        para.push_back(c);
    }
    // Text after the last newline has no terminator of its own. With a newline at the end this
    // adds a blank line: "a\n" has two lines.
    emitParagraph();
    return true;
}

Size Font::measure(const std::string& text, float fontSize, float maxWidth) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Layout layout;
    if (!layoutLocked(text, fontSize, maxWidth, layout)) return Size();
    return Size(float(ceilPixels(layout.width)),
                float(int(layout.lines.size()) * layout.lineHeight));
}

bool Font::render(const std::string& text, const TextRenderOptions& options, Image& out) const {
    // Emptied first, so a failure leaves no old picture behind. An empty picture with a true
    // result means there was nothing to draw.
    out = Image();
    std::lock_guard<std::mutex> lock(mutex_);
    float wrap = options.maxWidth > 0.f ? options.maxWidth : 0.f;
    // The narrower limit wins: a maxWidth of 200 with a box 150 wide wraps at 150.
    if (options.dimensions.width > 0.f && (wrap <= 0.f || options.dimensions.width < wrap)) {
        wrap = options.dimensions.width;
    }
    Layout layout;
    if (!layoutLocked(text, options.fontSize, wrap, layout)) return false;

    const int textW = ceilPixels(layout.width);
    const int textH = int(layout.lines.size()) * layout.lineHeight;
    // Kept as double until the limit has been tested, because converting an oversized float to int
    // is undefined.
    const double boxWf =
        options.dimensions.width > 0.f ? std::ceil(options.dimensions.width) : textW;
    const double boxHf =
        options.dimensions.height > 0.f ? std::ceil(options.dimensions.height) : textH;
    if (boxWf > kMaxImageSide || boxHf > kMaxImageSide) {
        ENGINE_LOGW(kTag, "text picture too large (%.0f x %.0f, limit %d per side)", boxWf, boxHf,
                    kMaxImageSide);
        return false;
    }
    const int boxW = int(boxWf);
    const int boxH = int(boxHf);
    if (boxW <= 0 || boxH <= 0) return true;  // nothing to draw

    std::vector<uint8_t> coverage(size_t(boxW) * size_t(boxH), 0);
    int y0 = 0;
    // Negative when the text is taller than the box: 50 px of text in 30 px gives -10 centred,
    // cutting both ends equally, and -20 at the bottom, cutting the top.
    if (options.vAlign == TextVAlignment::Center) y0 = (boxH - textH) / 2;
    if (options.vAlign == TextVAlignment::Bottom) y0 = boxH - textH;
    const int32_t box26 = int32_t(boxW) * 64;
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const Line& line = layout.lines[li];
        int32_t x0 = 0;
        if (options.hAlign == TextHAlignment::Center) x0 = (box26 - line.width) / 2;
        if (options.hAlign == TextHAlignment::Right) x0 = box26 - line.width;
        const int baseline = y0 + int(li) * layout.lineHeight + layout.ascender;
        for (const PlacedGlyph& pg : line.glyphs) {
            withGlyphLocked(pg.id, layout, options.fontSize, [&](const Glyph& g) {
                // The pen is rounded to the nearest whole pixel, since cached bitmaps have no
                // subpixel variants: 100/64 is 1.56 and gives 2. floor keeps this right for
                // negative positions too.
                const int gx = int(std::floor((x0 + pg.x) / 64.0 + 0.5)) + g.left;
                const int gy = baseline - g.top;
                for (int y = 0; y < g.rows; ++y) {
                    const int dy = gy + y;
                    if (dy < 0 || dy >= boxH) continue;
                    const uint8_t* src = g.coverage.data() + size_t(y) * size_t(g.width);
                    uint8_t* dst = coverage.data() + size_t(dy) * size_t(boxW);
                    for (int x = 0; x < g.width; ++x) {
                        const int dx = gx + x;
                        if (dx < 0 || dx >= boxW || !src[x]) continue;
                        const unsigned d = dst[dx], s = src[x];
                        // Overlapping glyphs combine without passing 255 or darkening what is
                        // there: 128 over 128 gives 192.
                        dst[dx] = uint8_t(d + s - (d * s + 127) / 255);
                    }
                }
            });
        }
    }

    std::vector<uint8_t> rgba(coverage.size() * 4);
    const unsigned ca = options.color.a;
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Colour channels are multiplied by the final alpha. Coverage 128 with opaque colour gives
        // a = 128, and a red of 200 is stored as 100. Adding 127 before dividing by 255 rounds to
        // nearest.
        const unsigned a = (coverage[i] * ca + 127) / 255;
        uint8_t* p = rgba.data() + i * 4;
        p[0] = uint8_t((options.color.r * a + 127) / 255);
        p[1] = uint8_t((options.color.g * a + 127) / 255);
        p[2] = uint8_t((options.color.b * a + 127) / 255);
        p[3] = uint8_t(a);
    }
    out = Image::fromPixels(boxW, boxH, std::move(rgba), true);
    return !out.empty();
}

}  // namespace engine
