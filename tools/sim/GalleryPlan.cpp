// The gallery's matrix and reports. The walk of every variant is the same fragments in the same
// order; only its host lines differ, so a screen added to the walks folder appears in every
// language, edition and shape at once.
#include "tools/sim/GalleryPlan.h"

#include "tools/common/MarkupEscape.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace sim {
namespace {

using Flags = std::vector<std::vector<std::string>>;

// The device's country goes with its language (a Korean device in Korea), never the machine's
// locale: the more-apps data's gate and apps depend on it, and every machine walks the same.
VariantValue language(const char* id, const char* label, const char* tag) {
    // The tag is two letters, a dash and the country, so the country starts at index 3: ko-KR
    // gives KR. A tag shorter than three characters would make substr throw.
    const std::string country = std::string(tag).substr(3);
    return {id, label, Flags{{"language", tag}, {"country", country}}, {}};
}

// The language the child picked in the settings: songs, panel titles, game voices, frames.
VariantValue display(const char* id, const char* label) {
    // Set as a property, not a host flag: composeWalk writes property custom_locale "ko" for the
    // Korean value. The id is both the name guards use and the locale.
    return {id, label, {}, {{"custom_locale", id}}};
}

// Every edition names its content-management id (the store type comes from it) and its
// "publishstore" (the editions and the more-apps data are chosen by it).
VariantValue edition(const char* id, const char* label, Flags extra) {
    Flags flags = std::move(extra);
    flags.push_back({"setting", "marketid=com.numbaroo"});
    return {id, label, flags, {}};
}

VariantValue shape(const char* id, const char* label, const char* size) {
    return {id, label, Flags{{"screen", size}}, {}};
}

// The order matters elsewhere: a walk's row holds one value index per factor in this order, walk
// ids are joined in it, and runGallery takes index 0 for the language. Value ids become part of
// folder names and are what guards compare, so renaming one means changing the fragments that name
// it.
std::vector<Factor> makeFactors() {
    return {
        {"language",
         {language("en", "English device", "en-US"), language("ko", "Korean device", "ko-KR"),
          language("zh", "Chinese device", "zh-CN"), language("ja", "Japanese device", "ja-JP")}},
        {"display",
         {display("en", "English songs"), display("ko", "Korean songs"),
          display("zh", "Chinese songs"), display("ja", "Japanese songs")}},
        {"edition",
         {edition("google", "Google Play",
                  {{"setting", "cmsid=com.numbaroo.google"}, {"setting", "publishstore=google"}}),
          edition("xiaomi", "Xiaomi (a Chinese store)",
                  {{"setting", "cmsid=com.numbaroo.xiaomi"}, {"setting", "publishstore=xiaomi"}}),
          edition("orbeo", "Orbeo",
                  {{"setting", "cmsid=com.numbaroo.google"}, {"setting", "publishstore=orbeo"}}),
          edition("playden", "Playden",
                  {{"setting", "cmsid=com.numbaroo.google"},
                   {"setting", "publishstore=playden"},
                   {"setting", "isforplayden=true"}}),
          edition("vantel", "Vantel",
                  {{"setting", "cmsid=com.numbaroo.google"}, {"setting", "publishstore=vantel"}})}},
        // 4:3 is below the high-resolution width, the other two above it; 19.5:9 is letterboxed.
        {"shape",
         {shape("4x3", "4:3 1024x768", "1024x768"), shape("16x9", "16:9 1920x1080", "1920x1080"),
          shape("19x9", "19.5:9 2340x1080", "2340x1080")}},
    };
}

// In factor order: 4, 4, 5, 3. The cover functions get only these numbers and answer with rows of
// value indices.
std::vector<int> factorSizes() {
    std::vector<int> sizes;
    for (const Factor& f : galleryFactors())
        sizes.push_back(int(f.values.size()));
    return sizes;
}

// A line's guard, "[edition!=playden] tap ..." or "[shape=4x3|16x9]": the factor, whether the
// values are the ones the walk must have or must not, and the values. `rest` is the line after
// it. False with why when the brackets name no factor or a value it does not have; a line
// without a guard is *guarded false.
struct Guard {
    // An index into galleryFactors(), and so also into a walk's row; values holds indices into
    // that factor's values.
    size_t factor = 0;
    bool negated = false;
    std::set<int> values;
};

bool parseGuard(const std::string& line, bool* guarded, Guard* guard, std::string* rest,
                std::string* error) {
    const size_t start = line.find_first_not_of(" \t");
    *guarded = start != std::string::npos && line[start] == '[';
    // A line without a guard is a success too, with rest left untouched, so callers have to look
    // at guarded as well as at the result.
    if (!*guarded) return true;
    const size_t close = line.find(']', start);
    if (close == std::string::npos) {
        *error = "a guard is [factor=value] or [factor!=value], closed with ]";
        return false;
    }
    const std::string inside = line.substr(start + 1, close - start - 1);
    // An equals sign at position 0 leaves no factor name; refusing it also keeps inside[equals -
    // 1] below within the string.
    const size_t equals = inside.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "the guard [" + inside + "] has no factor=value";
        return false;
    }
    // In edition!=playden the equals sign is at 8 and position 7 is the exclamation mark, so the
    // name is the first 7 characters. In shape=4x3 it is at 5 and the name takes all 5.
    guard->negated = inside[equals - 1] == '!';
    const std::string factor = inside.substr(0, equals - (guard->negated ? 1 : 0));
    const auto& factors = galleryFactors();
    const auto f = std::find_if(factors.begin(), factors.end(),
                                [&](const Factor& x) { return x.id == factor; });
    if (f == factors.end()) {
        *error = "the guard [" + inside + "] names no factor (language, display, edition, shape)";
        return false;
    }
    guard->factor = size_t(f - factors.begin());
    guard->values.clear();
    std::istringstream values(inside.substr(equals + 1));
    std::string value;
    // An empty value between two bars matches no id and fails here. With nothing at all after the
    // equals sign the loop never runs, and the check below catches it.
    while (std::getline(values, value, '|')) {
        const auto v = std::find_if(f->values.begin(), f->values.end(),
                                    [&](const VariantValue& x) { return x.id == value; });
        if (v == f->values.end()) {
            *error = "the guard [" + inside + "]: " + factor + " has no value \"" + value + "\"";
            return false;
        }
        guard->values.insert(int(v - f->values.begin()));
    }
    if (guard->values.empty()) {
        *error = "the guard [" + inside + "] has no value";
        return false;
    }
    // "[shape=4x3] tap" leaves "tap"; a guard alone on its line leaves an empty rest, which
    // composeWalk takes as a guard on the lines that follow.
    const size_t after = line.find_first_not_of(" \t", close + 1);
    *rest = after == std::string::npos ? "" : line.substr(after);
    return true;
}

bool guardHolds(const Guard& guard, const CoverRow& row) {
    // count is 1 when the walk has one of the values, else 0. A plain guard holds when that
    // differs from 0, a negated one when it differs from 1: for edition!=playden in a playden
    // walk, 1 != 1 is false and the step is left out.
    return guard.values.count(row[guard.factor]) != (guard.negated ? 1u : 0u);
}

}  // namespace

const std::vector<Factor>& galleryFactors() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    static const std::vector<Factor> factors = makeFactors();
    return factors;
}

std::vector<Walk> planWalks(Matrix matrix) {
    const std::vector<int> sizes = factorSizes();
    const std::vector<CoverRow> rows =
        matrix == Matrix::Full ? pairwiseCover(sizes) : eachValueCover(sizes);
    std::vector<Walk> walks;
    for (const CoverRow& row : rows) {
        Walk walk;
        walk.row = row;
        for (size_t f = 0; f < row.size(); ++f) {
            // The row 1, 0, 2, 0 gives the id ko-en-orbeo-4x3 and the label "Korean device /
            // English songs / Orbeo / 4:3 1024x768". Different rows get different ids, which
            // runGallery needs because the id names the walk's folder.
            const VariantValue& v = galleryFactors()[f].values[size_t(row[f])];
            walk.id += (f ? "-" : "") + v.id;
            walk.label += (f ? " / " : "") + v.label;
        }
        walks.push_back(walk);
    }
    return walks;
}

bool loadFragments(const std::string& folder, std::vector<Fragment>* out, std::string* error) {
    // After a false return the list may hold the fragments read so far and must not be used.
    out->clear();
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".sim")
            files.push_back(entry.path());
    }
    if (ec) {
        *error = "the walks folder " + folder + " cannot be read: " + ec.message();
        return false;
    }
    // Directory order is not specified, while the steps run one after another, so the file names
    // decide. They compare as text: 10.sim comes before 2.sim.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            *error = "the walk fragment " + path.string() + " cannot be read";
            return false;
        }
        // Every guard is read now, so a typo fails the gallery before any walk runs.
        std::istringstream lines(text.str());
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            bool guarded = false;
            Guard guard;
            std::string rest;
            std::string why;
            // Only the verdict is used here; composeWalk parses the guards again for each walk.
            // number starts at 1, so the message names the line as editors count it.
            if (!parseGuard(line, &guarded, &guard, &rest, &why)) {
                *error = path.string() + ":" + std::to_string(number) + ": " + why;
                return false;
            }
        }
        out->push_back({path.filename().string(), text.str()});
    }
    if (out->empty()) {
        *error = "the walks folder " + folder + " has no .sim fragments";
        return false;
    }
    return true;
}

std::string composeWalk(const Walk& walk, const std::vector<Fragment>& fragments) {
    // Host and property lines come first, then the steps in the order loadFragments sorted the
    // fragments.
    std::string script = "# The gallery's walk " + walk.id + ": " + walk.label + "\n";
    for (size_t f = 0; f < walk.row.size(); ++f) {
        const VariantValue& v = galleryFactors()[f].values[size_t(walk.row[f])];
        for (const auto& flag : v.hostFlags) {
            script += "host";
            for (const std::string& word : flag)
                script += " " + word;
            script += "\n";
        }
        for (const auto& [key, value] : v.properties)
            script += "property " + key + " \"" + value + "\"\n";
    }
    for (const Fragment& fragment : fragments) {
        script += "\n# ---- " + fragment.name + "\n";
        // A guard alone on its line holds for the rest of the fragment; before a step, for that
        // step. Lines a guard leaves out stay as comments, so walk.sim shows what was skipped.
        bool restHolds = true;
        std::istringstream lines(fragment.text);
        std::string line;
        while (std::getline(lines, line)) {
            bool guarded = false;
            Guard guard;
            std::string rest;
            std::string why;
            // loadFragments has already refused faulty guards, so a parse failure here is simply
            // treated as an ordinary line.
            if (!parseGuard(line, &guarded, &guard, &rest, &why) || !guarded) {
                script += (restHolds ? "" : "# (not in this walk) ") + line + "\n";
                continue;
            }
            const bool holds = guardHolds(guard, walk.row);
            if (rest.empty()) {
                // Guards alone on their lines add up: after [language=ko] and [edition=google]
                // both must hold. None can switch steps on again; only the next fragment starts
                // afresh.
                restHolds = restHolds && holds;
                script += "# " + line + "\n";
            } else {
                // From "[shape=4x3] tap" the 4x3 walk gets "tap" and the others "# (not in this
                // walk) tap"; the guard itself is not written.
                script += (restHolds && holds ? "" : "# (not in this walk) ") + rest + "\n";
            }
        }
    }
    return script;
}

std::vector<std::pair<std::string, std::vector<std::string>>> parseScreens(
    const std::string& text) {
    // A line is a screen name and then, separated by tabs, the files it lacked. A name alone gives
    // an empty list.
    std::vector<std::pair<std::string, std::vector<std::string>>> screens;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A line with text yields at least one field, so this check is what makes fields.front()
        // below valid.
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, '\t'))
            fields.push_back(field);
        const std::string name = fields.front();
        fields.erase(fields.begin());
        screens.emplace_back(name, fields);
    }
    return screens;
}

std::string contactSheet(const std::vector<WalkResult>& results, int thumbWidth,
                         const std::string& summary) {
    // Rows in the order the walks first show the screens.
    std::vector<std::string> screens;
    for (const WalkResult& r : results) {
        // The vector is searched for each name because a set would sort them. A screen that only a
        // later walk shows goes to the end of those known by then.
        for (const auto& s : r.screens) {
            if (std::find(screens.begin(), screens.end(), s.first) == screens.end())
                screens.push_back(s.first);
        }
    }
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Numbaroo screen "
            "gallery</title>\n<style>\nbody{font:13px sans-serif;margin:8px}"
            "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px;"
            "vertical-align:top}th{background:#f4f4f4;font-weight:normal;max-width:"
         << thumbWidth
         << "px}.screen{min-width:14em;max-width:22em}.missing{color:#b00020;margin:2px 0;"
            "padding-left:1.2em}.failed{background:#fde7ea}.ok{color:#1b5e20}\n</style></head>"
            "<body>\n<h1>Screen gallery</h1>\n<p>"
         << tools::escapeMarkup(summary)
         << "</p>\n<table>\n<tr><th class=\"screen\">screen: missing files</th>";
    // The header and the cells below go through results in the same order, which keeps each cell
    // under its walk.
    for (const WalkResult& r : results) {
        html << "<th" << (r.passed ? "" : " class=\"failed\"") << "><b>"
             << tools::escapeMarkup(r.walk.id) << "</b><br>" << tools::escapeMarkup(r.walk.label)
             << "<br>"
             << (r.passed ? "<span class=\"ok\">walk passed</span>"
                          : "walk failed: " + tools::escapeMarkup(r.failure))
             << "</th>";
    }
    html << "</tr>\n";
    for (const std::string& screen : screens) {
        // Beside the row: every file this screen lacked, with the walks that lacked it.
        std::map<std::string, std::vector<std::string>> lacked;
        for (const WalkResult& r : results) {
            for (const auto& s : r.screens) {
                if (s.first != screen) continue;
                for (const std::string& file : s.second)
                    lacked[file].push_back(r.walk.id);
            }
        }
        html << "<tr><td class=\"screen\"><b>" << tools::escapeMarkup(screen) << "</b>";
        if (lacked.empty()) {
            html << "<br><span class=\"ok\">no missing files</span>";
        } else {
            html << "<ul class=\"missing\">";
            for (const auto& [file, walks] : lacked) {
                html << "<li>" << tools::escapeMarkup(file) << " (" << walks.size() << " of "
                     << results.size() << " walks)</li>";
            }
            html << "</ul>";
        }
        html << "</td>";
        for (const WalkResult& r : results) {
            const auto it = std::find_if(r.screens.begin(), r.screens.end(),
                                         [&](const auto& s) { return s.first == screen; });
            // In a walk that passed, the screen was not part of it and the cell stays empty; a
            // failed walk may have ended before getting there.
            if (it == r.screens.end()) {
                html << "<td>" << (r.passed ? "" : "not reached") << "</td>";
                continue;
            }
            const std::string id = tools::escapeMarkup(r.walk.id);
            const std::string name = tools::escapeMarkup(screen);
            // The paths are relative to index.html and must match what runGallery lays out: the
            // full picture under walks, the small one under thumbs, both by walk id and screen
            // name.
            html << "<td><a href=\"walks/" << id << "/" << name << ".png\"><img src=\"thumbs/" << id
                 << "/" << name << ".jpg\" width=\"" << thumbWidth << "\" loading=\"lazy\" alt=\""
                 << name << " " << id << "\"></a>";
            if (!it->second.empty()) {
                html << "<ul class=\"missing\">";
                for (const std::string& file : it->second)
                    html << "<li>" << tools::escapeMarkup(file) << "</li>";
                html << "</ul>";
            }
            html << "</td>";
        }
        html << "</tr>\n";
    }
    html << "</table>\n</body></html>\n";
    return html.str();
}

std::vector<std::string> languageFallbacks(const std::string& language,
                                           const std::vector<std::string>& used,
                                           const std::vector<std::string>& resources) {
    std::vector<std::string> out;
    // English is not checked for fallbacks, and without a language there is nothing to compare.
    if (language.empty() || language == "en") return out;
    // NAME -> the languages with their own copy (either resolution).
    std::map<std::string, std::set<std::string>> own;
    for (const std::string& file : resources) {
        // The folder name lies between "res-", 4 characters, and the slash. res-ko-ipadhd/ui/a.png
        // gives ko-ipadhd, cut to ko, and so makes the same entry under ui/a.png as
        // res-ko/ui/a.png.
        if (file.rfind("res-", 0) != 0) continue;
        const size_t slash = file.find('/');
        if (slash == std::string::npos) continue;
        std::string folder = file.substr(4, slash - 4);
        const size_t hd = folder.find("-ipadhd");
        if (hd != std::string::npos) folder.erase(hd);
        // res-ipadhd belongs to no language. Without its "res-" the name has no dash before
        // ipadhd, so the erase above leaves it whole for this test.
        if (folder == "ipadhd" || folder.empty()) continue;
        own[file.substr(slash + 1)].insert(folder);
    }
    for (const std::string& file : used) {
        // What came from the root itself or from the shared high-resolution folder.
        std::string name = file;
        // "res-ipadhd/" has 11 characters; without them the name matches the keys of own. A file
        // from another res- folder is already a language's copy, thus no fallback.
        if (name.rfind("res-ipadhd/", 0) == 0) {
            name = name.substr(11);
        } else if (name.rfind("res-", 0) == 0) {
            continue;
        }
        const auto it = own.find(name);
        // Only a file that other languages have a copy of and this one lacks is worth a line.
        if (it == own.end() || it->second.count(language)) continue;
        std::string line = name + "\t";
        // With copies for ja and ko the line is title.png, a tab and "ja,ko". A tab at the end of
        // the line shows that no language was added yet, so no comma is written.
        for (const std::string& other : it->second)
            line += (line.back() == '\t' ? "" : ",") + other;
        // A root file and its res-ipadhd twin come down to the same name and would otherwise be
        // listed twice.
        if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> resourceFiles(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    const std::filesystem::path base(root);
    // Linked folders are followed (a root may be assembled from links), with a depth bound
    // against a link that loops.
    const auto options = std::filesystem::directory_options::follow_directory_symlink;
    // With ec passed in, stepping does not throw. A root that cannot be opened gives an empty
    // list, and an error on the way ends the loop with the files found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(base, options, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 32) {
            // The continue alone would skip this entry but still descend into it.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        const std::string name = std::filesystem::relative(it->path(), base, ec).generic_string();
        // The root's manifest.json and the samples folder are left out, so the audit never counts
        // them as unused.
        if (ec || name == "manifest.json" || name.rfind("samples/", 0) == 0) continue;
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace sim
