// Where a program finds the generated asset root (resources and generated art, sounds and
// movies, laid out as the app reads them).
#pragma once

#include <string>

namespace assetgen {

// The first folder holding a manifest.json of: $NUMBAROO_ASSET_ROOT; "assets" beside the
// program or one or two folders above it (a build tree's tools/<name>/ layout); the root this
// build tree makes. Empty when none exists (the build has not made it yet).
std::string findAssetRoot(const char* argv0);

}  // namespace assetgen
