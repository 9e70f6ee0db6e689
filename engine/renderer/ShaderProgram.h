// A linked GLES 2 program with the engine's fixed vertex layout (position, colour, texture
// coordinate) and its known uniforms; keeps its sources so it can be rebuilt after the GL
// context is re-created.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/renderer/GLObjects.h"

namespace engine {

// Attribute slots every program binds before linking, matching the renderer's vertex format.
enum VertexAttrib : GLuint {
    kAttribPosition = 0,  // vec2 a_position, design points
    kAttribColor = 1,     // vec4 a_color, premultiplied, normalised bytes
    kAttribTexCoord = 2,  // vec2 a_texCoord
};

class ShaderProgram : public Ref {
public:
    // Compiles and links; none (and one "shader:" log line with the compiler's message) when
    // either stage or the link fails. The vertex shader must declare the attributes
    // a_position, a_color and a_texCoord it uses and `uniform mat4 u_projection`; a fragment
    // shader may use `uniform sampler2D u_texture` and `uniform float u_alphaThreshold`.
    static ShaderProgram* create(const std::string& name, const std::string& vertexSource,
                                 const std::string& fragmentSource);
    ShaderProgram() = default;
    bool init(const std::string& name, const std::string& vertexSource,
              const std::string& fragmentSource);

    const std::string& getName() const { return name_; }
    GLuint glName() const { return program_.get(); }
    GLint projectionLocation() const { return projection_; }
    GLint textureLocation() const { return texture_; }
    // -1 when the program does not test alpha.
    GLint alphaThresholdLocation() const { return alphaThreshold_; }
    bool usesAlphaThreshold() const { return alphaThreshold_ >= 0; }
    // Other uniforms by name (-1 when absent).
    GLint uniformLocation(const char* name) const;

    // Rebuilds from the kept sources in the current context.
    bool rebuild();
    // The context that owned the program is gone: forget the name without deleting it.
    void abandon() { program_.release(); }

    // The renderer's bookkeeping of uniform values already set on this program.
    unsigned projectionSerial = 0;
    float currentThreshold = -1.f;

private:
    std::string name_;
    std::string vertexSource_;
    std::string fragmentSource_;
    GLProgramName program_;
    GLint projection_ = -1;
    GLint texture_ = -1;
    GLint alphaThreshold_ = -1;
};

// The built-in programs' sources.
namespace shaders {
extern const char* const kPositionTextureColorVert;
extern const char* const kPositionTextureColorFrag;
extern const char* const kAlphaTestFrag;
extern const char* const kPositionColorVert;
extern const char* const kPositionColorFrag;
}  // namespace shaders

}  // namespace engine
