// numbaroo-sim --gallery: every walk of the matrix as its own simulator process, a few at a
// time, then the contact sheet, the asset audit and the kid-safety audit over what they left;
// and numbaroo-sim --kid-safety: that audit alone over run folders.
#pragma once

#include <string>
#include <vector>

#include "tools/sim/GalleryPlan.h"
#include "tools/sim/KidSafety.h"

namespace sim {

struct GalleryOptions {
    std::string outDir;
    Matrix matrix = Matrix::Full;
    // Walks at once; each is one process with its own GL context.
    int jobs = 3;
    // The folder of walk fragments.
    std::string walksDir;
    std::string resources;
    // This program, started once per walk.
    std::string program;
    // Host flags as given, handed to every walk; a walk's own host lines win over them.
    std::vector<std::string> hostArgs;
    // Thumbnail width in pixels.
    int thumbWidth = 200;
    // A walk still running after this many real seconds is ended and counts as failed.
    double walkTimeout = 300.0;
};

// 0 when every walk passed, no walk lacked a file and the kid-safety audit found nothing; 1
// otherwise (the reasons printed and in the reports); 2 when nothing could run.
int runGallery(const GalleryOptions& options);

// Audits each run folder's host-calls.jsonl; photos may go to its writable folder and album
// (FOLDER/writable, FOLDER/writable/album, as a script run keeps them). Unless moreAppsGiven,
// the more-apps gate comes from the data the run used (readRunMoreAppsLock, the presaved data
// under resources). 0 when clean, 1 on a violation or a folder without a log.
int runKidSafety(const std::vector<std::string>& runDirs, const SafetySettings& settings,
                 bool moreAppsGiven, const std::string& resources);

}  // namespace sim
