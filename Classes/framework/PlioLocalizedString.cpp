// Reading string files with expat and merging them into the table. Each file is parsed into a
// temporary table and merged only when the whole file parsed, so a broken file changes nothing.
#include "Classes/framework/PlioLocalizedString.h"

#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace {

const char* const kTag = "strings";

// The three functions below give expat plain callbacks and pass each event to the maker. The user
// pointer must be exactly the type that parse() hands to XML_SetUserData, because the cast back
// from void* is unchecked.
void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    static_cast<PlioLocalizedStringDictMaker*>(user)->startElement(name, attributes);
}

void XMLCALL onEnd(void* user, const XML_Char* name) {
    static_cast<PlioLocalizedStringDictMaker*>(user)->endElement(name);
}

void XMLCALL onText(void* user, const XML_Char* text, int length) {
    static_cast<PlioLocalizedStringDictMaker*>(user)->textHandler(text, length);
}

}  // namespace

// ---- PlioLocalizedStringDictMaker ---------------------------------------------------------

void PlioLocalizedStringDictMaker::clear() {
    m_bInString = false;
    m_strCurrentKey.clear();
    m_strCurrentText.clear();
    m_dict.clear();
}

// Does not call clear() first, so entries of an earlier parse stay in the map; a caller wanting
// one file's entries alone uses a fresh maker or clears this one.
bool PlioLocalizedStringDictMaker::parse(const std::string& document, std::string* error) {
    // The encoding named here overrides the one a document declares, so all files are read as
    // UTF-8.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        if (error) *error = "cannot create the XML parser";
        return false;
    }
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // Feed in pieces: documents may be larger than an int can count.
    const size_t kChunk = 1 << 20;
    bool ok = true;
    size_t offset = 0;
    // The body runs at least once, so an empty document still reaches expat, which rejects it for
    // having no root element. A loop testing first would accept it.
    do {
        // A document of 2,500,000 bytes goes in as 1,048,576, 1,048,576 and 402,848 bytes, and
        // only the third piece is marked last. One of exactly 1,048,576 bytes is a single, last
        // piece.
        const size_t length = std::min(kChunk, document.size() - offset);
        const bool last = offset + length == document.size();
        if (XML_Parse(parser, document.data() + offset, static_cast<int>(length), last) ==
            XML_STATUS_ERROR) {
            // The message is built here because the error code and line belong to the parser,
            // which is freed below.
            if (error) {
                *error =
                    strutil::format("%s at line %lu", XML_ErrorString(XML_GetErrorCode(parser)),
                                    static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
            }
            ok = false;
            // Leaves the loop instead of returning, so that the parser is freed on failure too.
            break;
        }
        offset += length;
    } while (offset < document.size());
    XML_ParserFree(parser);
    return ok;
}

void PlioLocalizedStringDictMaker::startElement(const char* name, const char** attributes) {
    // Another element nested in a string changes nothing here, so its text is collected as part of
    // that string.
    if (std::strcmp(name, "string") != 0) return;
    m_bInString = true;
    m_strCurrentKey.clear();
    m_strCurrentText.clear();
    // Expat passes names and values alternately and ends the array with a null, hence the step of
    // two.
    for (const char** attr = attributes; attr && attr[0]; attr += 2) {
        if (std::strcmp(attr[0], "name") == 0) {
            m_strCurrentKey = attr[1] ? attr[1] : "";
            break;
        }
    }
}

void PlioLocalizedStringDictMaker::endElement(const char* name) {
    if (std::strcmp(name, "string") != 0 || !m_bInString) return;
    m_bInString = false;
    // A string without a name has no key to be asked by.
    if (!m_strCurrentText.empty() && !m_strCurrentKey.empty()) {
        // A later string with the same key replaces the earlier one. An empty element never gets
        // here, so a variant file cannot blank a base text with it.
        m_dict[m_strCurrentKey] = unescape(m_strCurrentText);
    }
    m_strCurrentText.clear();
}

void PlioLocalizedStringDictMaker::textHandler(const char* text, int length) {
    if (m_bInString && text && length > 0)
        m_strCurrentText.append(text, static_cast<size_t>(length));
}

std::string PlioLocalizedStringDictMaker::unescape(const std::string& raw) {
    // Each pattern is two characters in the file and becomes one: a, backslash, n, b turns into a,
    // line break, b.
    std::string value = strutil::replaceAll(raw, "\\n", "\n");
    value = strutil::replaceAll(value, "\\t", "\t");
    return strutil::replaceAll(value, "\\'", "'");
}

// ---- PlioLocalizedString ------------------------------------------------------------------

PlioLocalizedString* PlioLocalizedString::sharedInstance() {
    static PlioLocalizedString* instance = new PlioLocalizedString();
    return instance;
}

PlioLocalizedString* PlioLocalizedString::createFromXml(const std::string& path,
                                                        const char* language) {
    return engine::createWith<PlioLocalizedString>([&](PlioLocalizedString* table) {
        // The result is ignored on purpose of the return below: a missing file yields an empty
        // table, not a null pointer.
        table->loadXml(path, language);
        return true;
    });
}

bool PlioLocalizedString::mergeFile(const std::string& path, bool missingIsNormal) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        if (missingIsNormal) {
            ENGINE_LOGD(kTag, "no string file %s", path.c_str());
        } else {
            ENGINE_LOGW(kTag, "string file %s not found", path.c_str());
        }
        return false;
    }
    const std::string document = files->getStringFromFile(path, engine::kMaxTextFileBytes);
    // A maker per file matters because parse() keeps what it collected before an error; those
    // entries go away with this object.
    PlioLocalizedStringDictMaker maker;
    std::string error;
    if (!maker.parse(document, &error)) {
        ENGINE_LOGE(kTag, "string file %s ignored: %s", path.c_str(), error.c_str());
        return false;
    }
    // Merges key by key: keys this file lacks keep their value, so a variant may translate only
    // part of the base file.
    for (const auto& entry : maker.dict())
        m_dict[entry.first] = entry.second;
    return true;
}

bool PlioLocalizedString::loadXml(const std::string& path, const char* language) {
    // The base file goes first so that the variant's texts win.
    const bool loaded = mergeFile(path, false);
    // Only a null language asks for the current one; an empty text means that no variant is
    // loaded.
    const std::string lang = language ? language : PlioUtil::getCurrentLanguageCode();
    if (lang.empty()) return loaded;
    // For "strings/strings.xml" the dot is at 15, so "ko" is placed between "strings/strings" and
    // ".xml". A path without a dot has no variant.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return loaded;
    const std::string variant = strutil::format("%s-%s%s", path.substr(0, dot).c_str(),
                                                lang.c_str(), path.substr(dot).c_str());
    // Most languages ship no variant file, so its absence is no warning.
    mergeFile(variant, true);
    // The variant does not affect the answer, so the table may have gained its texts even when
    // this is false.
    return loaded;
}

const char* PlioLocalizedString::getString(const std::string& key) const {
    auto it = m_dict.find(key);
    // Null tells an unknown key apart from a text; the pointer otherwise refers to the string
    // inside the map.
    return it == m_dict.end() ? nullptr : it->second.c_str();
}
