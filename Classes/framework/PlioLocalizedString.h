// The table of user-visible texts: read from an XML string file and its language variant
// ("strings/strings.xml", then "strings/strings-ko.xml"), answered by key.
#pragma once

#include <map>
#include <string>

#include "engine/base/Ref.h"

// Collects the entries of one string file while the SAX parser walks it. Only "string"
// elements count; their "name" attribute is the key and their text, with the escapes \n, \t
// and \' replaced, is the value.
class PlioLocalizedStringDictMaker {
public:
    // Parses a whole document; false (with the reason in `error`) when it is not well-formed.
    // Entries collected before the error are kept in the map; callers decide what to do.
    bool parse(const std::string& document, std::string* error);

    const std::map<std::string, std::string>& dict() const { return m_dict; }
    void clear();

    // SAX events.
    void startElement(const char* name, const char** attributes);
    void endElement(const char* name);
    void textHandler(const char* text, int length);

    // The three escapes, in this order: backslash-n, backslash-t, backslash-apostrophe.
    static std::string unescape(const std::string& raw);

private:
    bool m_bInString = false;
    std::string m_strCurrentKey;
    // Character data may arrive in pieces (entities, line ends, buffer edges); it is collected
    // until the element ends and unescaped once.
    std::string m_strCurrentText;
    std::map<std::string, std::string> m_dict;
};

class PlioLocalizedString : public engine::Ref {
public:
    // The shared table, created empty on first use and never destroyed.
    static PlioLocalizedString* sharedInstance();
    // A separate table loaded with loadXml; autoreleased like every create.
    static PlioLocalizedString* createFromXml(const std::string& path,
                                              const char* language = nullptr);

    // Loads the file at `path` (found through the resource search order, so a language folder
    // wins), then its variant "<path before the last dot>-<language><rest>". The language is
    // the given one, or the current language code when none is given. A missing or broken file
    // adds nothing and leaves the table as it was. Answers whether the base file was loaded.
    bool loadXml(const std::string& path, const char* language = nullptr);

    // The value of the key, or none. Valid until that entry's value is replaced.
    const char* getString(const std::string& key) const;
    size_t size() const { return m_dict.size(); }

    PlioLocalizedString() = default;
    bool init() { return true; }

private:
    // Reads one file into the table; false when it is missing or not well-formed.
    bool mergeFile(const std::string& path, bool missingIsNormal);

    std::map<std::string, std::string> m_dict;
};
