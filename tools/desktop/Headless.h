// The desktop program without a display: every screen rendered into a folder, plus a short
// scripted visit of the framework screen (drag, bounce, tap, popup) as numbered pictures.
#pragma once

#include <string>

namespace desktop {

// Writes the pictures into outDir (created when missing) and lists them on stdout with the
// texture cache's bytes per screen; 0 when every picture was written and the script saw what
// it expected, else 1.
int renderHeadless(const std::string& outDir);

}  // namespace desktop
