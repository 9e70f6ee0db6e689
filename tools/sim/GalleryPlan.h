// The gallery's plan and its reports, apart from running anything: the variants a walk can take
// (device language, store or edition, screen shape), the walks of the full and the small
// matrix, the walk script composed from the screen fragments, and the contact sheet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/sim/Pairwise.h"

namespace sim {

// One value of a factor: the host flags it stands for (as script "host" lines take them) and
// the properties the app finds stored when it starts.
struct VariantValue {
    std::string id;
    std::string label;
    std::vector<std::vector<std::string>> hostFlags;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct Factor {
    std::string id;
    std::vector<VariantValue> values;
};

// Device language, display language, store or edition, screen shape; the order of a CoverRow.
const std::vector<Factor>& galleryFactors();

enum class Matrix { Full, Small };

struct Walk {
    // "ko-ja-orbeo-19x9" (a Korean device showing Japanese songs and art): file and folder
    // names.
    std::string id;
    // "Korean device / Japanese songs / Orbeo / 19.5:9 2340x1080": the contact sheet's column
    // head.
    std::string label;
    CoverRow row;
};

// Full: the pairwise cover of the factors. Small: every value once.
std::vector<Walk> planWalks(Matrix matrix);

// One screen's part of the walk, a script fragment: a file NN_name.sim of the walks folder.
struct Fragment {
    std::string name;
    std::string text;
};

// The folder's *.sim files in name order; false (and why) when it has none, one is unreadable
// or one has a guard that names no factor or value.
bool loadFragments(const std::string& folder, std::vector<Fragment>* out, std::string* error);

// The walk's whole script: its variant's host lines, then every fragment in order. A fragment's
// line may start with a guard for the screens an edition or shape does not have:
// "[edition!=playden] tap stag:more1Btn" is that step only in walks whose edition is not
// Playden, "[shape=4x3|16x9] ..." only in those shapes; a guard alone on a line holds for the
// rest of its fragment. What a guard leaves out stays in the script as a comment.
std::string composeWalk(const Walk& walk, const std::vector<Fragment>& fragments);

// What one walk left: its screens in order with what each lacked, whether it passed, and how.
struct WalkResult {
    Walk walk;
    bool passed = false;
    // The simulator's failure message when it did not pass.
    std::string failure;
    std::vector<std::pair<std::string, std::vector<std::string>>> screens;
    double seconds = 0.0;
};

// Reads screens.tsv as the simulator writes it.
std::vector<std::pair<std::string, std::vector<std::string>>> parseScreens(const std::string& text);

// The static contact sheet: rows are screens (in the order the walks first show them),
// columns walks; every thumbnail (thumbs/ID/NAME.jpg) links its full picture (walks/ID/NAME.png);
// each row has the files that screen lacked in any walk beside it.
std::string contactSheet(const std::vector<WalkResult>& results, int thumbWidth,
                         const std::string& summary);

// Every file below root (relative names, sorted), skipping what is not the app's resources: the
// generator's manifest and the sample screens' files.
std::vector<std::string> resourceFiles(const std::string& root);

// For a translator: the files a walk in `language` took from the undivided root although another
// language has its own copy (res-ko/NAME beside NAME, and no res-LANG/NAME or
// res-LANG-ipadhd/NAME): "NAME<TAB>ko,zh" lines, sorted. `used` are paths below the root;
// `resources` every file of the root. Nothing for the root's own language, English.
std::vector<std::string> languageFallbacks(const std::string& language,
                                           const std::vector<std::string>& used,
                                           const std::vector<std::string>& resources);

}  // namespace sim
