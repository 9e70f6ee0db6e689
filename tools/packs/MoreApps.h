// The more-apps content: the version, list and data documents of every store and the pictures
// they name, and a page of many generated apps for the benchmark, from tools/packs/moreapps.json.
#pragma once

#include <json/json.h>

#include <string>

namespace packgen {

// Writes below contentDir/moreapps/: <store>/version.json, list.json and data.json for every
// store of the recipe, img/<id>_{banner,icon,title,topbanner}.png for every app, and the
// benchmark's store with its own pictures plus data_local.json, the same page with picture
// names relative to contentDir (for programs that read the folder without a server). The same
// recipe gives the same bytes. False (logged) on a broken recipe or a failed write.
bool buildMoreApps(const Json::Value& recipe, const std::string& fontPath,
                   const std::string& workDir, const std::string& contentDir);

}  // namespace packgen
