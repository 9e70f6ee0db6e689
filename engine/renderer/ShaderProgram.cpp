// Compiling and linking GLES 2 programs, and the sources of the built-in ones.
#include "engine/renderer/ShaderProgram.h"

#include "engine/base/Log.h"

#include <vector>

namespace engine {

namespace shaders {
const char* const kPositionTextureColorVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_projection;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Texel and vertex colour are both premultiplied, so a plain product of all four channels is again
// premultiplied: half-opaque white (0.5, 0.5, 0.5, 0.5) over an opaque red texel (1, 0, 0, 1)
// gives (0.5, 0, 0, 0.5).
const char* const kPositionTextureColorFrag = R"(
precision mediump float;
uniform sampler2D u_texture;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// The mask is the picture's shape: only the texture's own alpha decides.
const char* const kAlphaTestFrag = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform float u_alphaThreshold;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    if (texel.a <= u_alphaThreshold) discard;
    gl_FragColor = texel * v_color;
}
)";

const char* const kPositionColorVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 u_projection;
varying lowp vec4 v_color;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
}
)";

const char* const kPositionColorFrag = R"(
precision mediump float;
varying lowp vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";
}  // namespace shaders

namespace {

// Returns an empty handle on failure, after logging the reason. The GLShader owns the name, so the
// early returns also delete the shader object.
GLShader compile(GLenum type, const std::string& source, const std::string& name) {
    GLShader shader(glCreateShader(type));
    if (!shader) {
        ENGINE_LOGE("shader", "%s: cannot create a shader object", name.c_str());
        return {};
    }
    const char* text = source.c_str();
    glShaderSource(shader.get(), 1, &text, nullptr);
    glCompileShader(shader.get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint len = 0;
        glGetShaderiv(shader.get(), GL_INFO_LOG_LENGTH, &len);
        // The reported length includes the terminating zero. A driver with no message may report
        // 0, and the buffer then still has one zero byte, so log.data() is a valid empty string.
        std::vector<char> log(size_t(len > 1 ? len : 1), '\0');
        glGetShaderInfoLog(shader.get(), GLsizei(log.size()), nullptr, log.data());
        ENGINE_LOGE("shader", "%s: %s shader does not compile: %s", name.c_str(),
                    type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
        return {};
    }
    return shader;
}

}  // namespace

ShaderProgram* ShaderProgram::create(const std::string& name, const std::string& vertexSource,
                                     const std::string& fragmentSource) {
    return createObject<ShaderProgram>(name, vertexSource, fragmentSource);
}

// The sources are stored before the first build because rebuild() reads only the members; the same
// path therefore serves creation and a re-created context.
bool ShaderProgram::init(const std::string& name, const std::string& vertexSource,
                         const std::string& fragmentSource) {
    name_ = name;
    vertexSource_ = vertexSource;
    fragmentSource_ = fragmentSource;
    return rebuild();
}

bool ShaderProgram::rebuild() {
    // The old program goes first, so a failed rebuild leaves the object with no program and all
    // locations at -1, not with the earlier one. After a context loss abandon() has to come before
    // this, or reset() would delete a name that belonged to the old context.
    program_.reset();
    projection_ = texture_ = alphaThreshold_ = -1;
    // A newly linked program has none of the uniform values set on the old one, so the record of
    // them is cleared too.
    projectionSerial = 0;
    currentThreshold = -1.f;

    GLShader vs = compile(GL_VERTEX_SHADER, vertexSource_, name_);
    GLShader fs = compile(GL_FRAGMENT_SHADER, fragmentSource_, name_);
    // Checked only after both stages were compiled, so errors in both are logged in one run.
    if (!vs || !fs) return false;

    GLProgramName program(glCreateProgram());
    if (!program) {
        ENGINE_LOGE("shader", "%s: cannot create a program object", name_.c_str());
        return false;
    }
    glAttachShader(program.get(), vs.get());
    glAttachShader(program.get(), fs.get());
    // Attribute slots take effect at the next link, so they must be bound before glLinkProgram.
    // Binding a name the shader does not declare is harmless, which lets the colour-only program
    // share this code.
    glBindAttribLocation(program.get(), kAttribPosition, "a_position");
    glBindAttribLocation(program.get(), kAttribColor, "a_color");
    glBindAttribLocation(program.get(), kAttribTexCoord, "a_texCoord");
    glLinkProgram(program.get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint len = 0;
        glGetProgramiv(program.get(), GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(size_t(len > 1 ? len : 1), '\0');
        glGetProgramInfoLog(program.get(), GLsizei(log.size()), nullptr, log.data());
        ENGINE_LOGE("shader", "%s: program does not link: %s", name_.c_str(), log.data());
        return false;
    }
    // The shader objects are flagged for deletion with the program once detached.
    glDetachShader(program.get(), vs.get());
    glDetachShader(program.get(), fs.get());

    // Ownership moves to the member only after a successful link; on the earlier returns the local
    // handle deletes the program.
    program_ = std::move(program);
    // A uniform that is absent or not used by the linked program gives -1. The position and colour
    // program thus has texture_ at -1 and skips the sampler setup below.
    projection_ = glGetUniformLocation(program_.get(), "u_projection");
    texture_ = glGetUniformLocation(program_.get(), "u_texture");
    alphaThreshold_ = glGetUniformLocation(program_.get(), "u_alphaThreshold");
    if (texture_ >= 0) {
        // Everything samples unit 0; set once per link.
        GLint previous = 0;
        // glUniform1i writes to the current program, so this one is made current for the call and
        // the one in use before is put back afterwards.
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(program_.get());
        glUniform1i(texture_, 0);
        // The previous program may be gone with a renderer destroyed while it was current.
        const GLuint back = GLuint(previous);
        glUseProgram(back != 0 && glIsProgram(back) ? back : 0);
    }
    return true;
}

GLint ShaderProgram::uniformLocation(const char* name) const {
    return program_ ? glGetUniformLocation(program_.get(), name) : -1;
}

}  // namespace engine
