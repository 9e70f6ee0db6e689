// The tracing game's figure file: parsing with every value checked before it is converted, and
// the sampling of straight and arc segments into the paths the tracing consumes.
#include "Classes/games/DrawPathFile.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Classes/app/LocalUtil.h"
#include "engine/base/Log.h"

namespace {

const char* const kTag = "games";

// A number the file may leave out (null reads as 0); false for any other type or a value no
// int holds, where jsoncpp's own conversion would throw.
bool readInt(const Json::Value& value, int& out) {
    if (value.isNull()) {
        out = 0;
        return true;
    }
    if (value.isBool()) {
        out = value.asBool() ? 1 : 0;
        return true;
    }
    if (!value.isNumeric()) return false;
    const double d = value.asDouble();
    if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max())) {
        return false;
    }
    out = value.asInt();
    return true;
}

bool readCoordinate(const Json::Value& value, double& out) {
    if (value.isNull()) {
        out = 0.0;
        return true;
    }
    if (!value.isNumeric()) return false;
    out = value.asDouble();
    return std::isfinite(out) && std::fabs(out) <= DrawPathFile::kMaxCoordinate;
}

bool readPictureCount(const Json::Value& document, const char* key, const std::string& source,
                      int& out) {
    if (readInt(document[key], out) && out >= 0 && out <= DrawPathFile::kMaxPictureCount) {
        return true;
    }
    ENGINE_LOGE(kTag, "%s: \"%s\" is not a count from 0 to %d; the figure is left empty",
                source.c_str(), key, DrawPathFile::kMaxPictureCount);
    return false;
}

}  // namespace

bool DrawPathFile::load(const std::string& path, DrawFigure& figure) {
    figure = DrawFigure();
    Json::Value document;
    if (!LocalUtil::parseJson(path, document)) {
        ENGINE_LOGE(kTag, "%s cannot be read; the figure has no segments", path.c_str());
        return false;
    }
    return read(document, path, figure);
}

bool DrawPathFile::read(const Json::Value& document, const std::string& source,
                        DrawFigure& figure) {
    figure = DrawFigure();
    if (!document.isObject()) {
        ENGINE_LOGE(kTag, "%s is not a JSON object; the figure has no segments", source.c_str());
        return false;
    }
    DrawFigure result;
    int mode = 0;
    if (!readInt(document["draw_mode"], mode)) {
        ENGINE_LOGE(kTag, "%s: \"draw_mode\" is not a number; the figure has no segments",
                    source.c_str());
        return false;
    }
    result.curveMode = mode != 0;

    const Json::Value& anchors = document["position"];
    if (anchors.isArray()) {
        for (Json::ArrayIndex i = 0; i < anchors.size(); ++i) {
            const Json::Value& anchor = anchors[i];
            double x = 0.0;
            double y = 0.0;
            if (!anchor.isObject() || !readCoordinate(anchor["x"], x) ||
                !readCoordinate(anchor["y"], y)) {
                ENGINE_LOGE(kTag,
                            "%s: anchor %u is not an object of two coordinates within ±%.0f; "
                            "the figure has no segments",
                            source.c_str(), unsigned(i), kMaxCoordinate);
                return false;
            }
            result.positions.emplace_back(float(x), float(y));
        }
    }
    for (size_t i = 1; i < result.positions.size(); ++i) {
        // Later segments are sampled as the file asks but never traced.
        std::deque<engine::Vec2> path =
            sampleSegment(result.positions[i - 1], result.positions[i], result.curveMode, int(i));
        if (result.drawInfos.size() < size_t(kMaxSegments)) {
            result.drawInfos.push_back(DrawInfo{std::move(path)});
        }
    }

    if (!readPictureCount(document, "line_type_num", source, result.lineTypeNum) ||
        !readPictureCount(document, "pattern_num", source, result.patternNum) ||
        !readPictureCount(document, "guide_num", source, result.guideNum)) {
        return false;
    }
    figure = std::move(result);
    return true;
}

std::deque<engine::Vec2> DrawPathFile::sampleSegment(const engine::Vec2& a, const engine::Vec2& b,
                                                     bool curveMode, int index) {
    std::deque<engine::Vec2> points;
    if (!curveMode) {
        const double dx = double(b.x) - double(a.x);
        const double dy = double(b.y) - double(a.y);
        const int n = int(std::sqrt(dx * dx + dy * dy) / kLineStep);
        for (int j = 0; j < n; ++j) {
            points.emplace_back(float(a.x + j * dx / n), float(a.y + j * dy / n));
        }
        return points;
    }
    // Arcs follow the fixed oval by height alone; the anchors' x values play no part.
    const double dy = double(b.y) - double(a.y);
    const int n = int(std::fabs(dy / kArcStep));
    const double step = n > 0 ? dy / n : 0.0;
    // The factor is negative for odd segments, which puts them on the right-hand half.
    const double k = (index % 2 != 0) ? -kArcFactor : kArcFactor;
    for (int j = 0; j < n; ++j) {
        const double t = a.y + j * step;
        points.emplace_back(float(k * (t * t - 57.0 * t - 49062.25)), float(t));
    }
    return points;
}
