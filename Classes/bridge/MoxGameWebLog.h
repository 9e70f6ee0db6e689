// Analytics events through the host: parameters are added one pair at a time, then the event
// is sent with them.
#pragma once

#include <string>
#include <utility>
#include <vector>

class MoxGameWebLog {
public:
    static MoxGameWebLog* sharedInstance();

    // log("event", "key", "value", ..., nullptr): the pairs end at the first null key or value
    // (a key without a value is dropped). A null event sends nothing.
    void log(const char* event, ...) __attribute__((sentinel));

    // The same with a list built at run time.
    void logEvent(const std::string& event,
                  const std::vector<std::pair<std::string, std::string>>& params);

private:
    MoxGameWebLog() = default;
};
