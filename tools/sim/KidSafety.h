// The kid-safety audit of a run's host-call log: every way out of the app (store and review
// pages, social pages, sharing, running or installing other apps, web pages, mail) came after a
// passed parental gate where the settings ask for one; no analytics event carries a photo path or
// a text the child typed; photos are written only to the writable folder and the album.
#pragma once

#include <string>
#include <vector>

namespace sim {

// What asks for a gate. Unknown settings count as asking (the app's defaults do).
struct SafetySettings {
    // The catalogue's "lock_review", "lock_facebook", "lock_share".
    bool lockReview = true;
    bool lockSocial = true;
    bool lockShare = true;
    // The more-apps data's "kidslock_type": "none", "install_only", "once_per_scene" or
    // "everytime"; the strictest when the data is not known.
    std::string moreAppsLock = "everytime";
    // Absolute folders photos may be written to (the writable folder, the album); empty: only
    // that a photo path is absolute and does not climb out with "..".
    std::vector<std::string> photoFolders;
};

// The catalogue's lock values: a key counts as locked when it is absent or when any of its
// language variants ("lock_share-ko") is "true" in any case. False (and why) for a file that
// cannot be read or parsed; the settings are then left as they were.
bool readCatalogueLocks(const std::string& path, SafetySettings* settings, std::string* error);
// The "kidslock_type" of a more-apps data file, where nothing is known of the device: of every
// entry that may apply (a later one whose condition holds replaces the earlier), the strictest;
// "none" when it has none. False (and why) for a file that cannot be read.
bool readMoreAppsLock(const std::string& path, SafetySettings* settings, std::string* error);
// The same for a run: the more-apps data document it downloaded (found among the files its
// log's getFilePathFromUrl answers name), else the presaved data of the store its version
// address names, under resources; conditions on country and OS version are decided by what the
// host reported in the log, others may go either way. False when the run shows no data: the
// settings keep their value. source: the file read.
bool readRunMoreAppsLock(const std::string& jsonl, const std::string& resources,
                         SafetySettings* settings, std::string* source);

struct SafetyViolation {
    // The record's line in host-calls.jsonl, from 1.
    int line = 0;
    double time = 0.0;
    // "way out without a gate", "photo path in analytics", "typed text in analytics",
    // "photo outside the writable folder and the album", "unreadable log".
    std::string rule;
    std::string detail;
};

struct SafetyReport {
    // One line per way out found, gated or not, for the report.
    std::vector<std::string> waysOut;
    std::vector<SafetyViolation> violations;
    int events = 0;
    int photos = 0;
};

// Audits the text of one host-calls.jsonl. A line that is not a record is itself a violation:
// a log that cannot be read proves nothing.
SafetyReport auditHostCalls(const std::string& jsonl, const SafetySettings& settings);

// Adds to report every picture the app saved (written-pictures.txt, one absolute path a line, as
// the simulator writes it) outside the photo folders; those violations have line 0.
void auditWrittenPictures(const std::string& list, const SafetySettings& settings,
                          SafetyReport* report);

// The report as text, the source (a run folder) named in every line.
std::string describeReport(const std::string& source, const SafetyReport& report);

}  // namespace sim
