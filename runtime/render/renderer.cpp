// Sections: shaders and GPU state | meshes and textures on the GPU | the frame | lines and
// particles | screen-space pictures | the subsystem.

#include "runtime/render/renderer.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/particles.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace rt::render {

namespace {

// ---- shaders and GPU state --------------------------------------------------------------------

const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec2 uUVScale;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUV = aUV * uUVScale;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

const char* kFragmentShader = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform int uLit;
uniform int uLightCount;
uniform vec3 uLightDir[4];
uniform vec3 uLightColor[4];
uniform vec3 uAmbient;
uniform int uFogMode;
uniform vec3 uFog;
uniform vec3 uFogColor;
uniform vec3 uCameraPos;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUV) * uColor * vColor;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        vec3 light = uAmbient;
        for (int i = 0; i < 4; ++i) {
            if (i >= uLightCount) break;
            light += uLightColor[i] * max(dot(n, -uLightDir[i]), 0.0);
        }
        c.rgb *= light;
    }
    if (uFogMode > 0) {
        float d = length(vWorld - uCameraPos);
        float f = 1.0;
        if (uFogMode == 1) {
            float span = uFog.y - uFog.x;
            f = span > 0.0 ? clamp((uFog.y - d) / span, 0.0, 1.0) : (d >= uFog.y ? 0.0 : 1.0);
        } else if (uFogMode == 2) {
            f = exp(-uFog.z * d);
        } else {
            float k = uFog.z * d;
            f = exp(-k * k);
        }
        c.rgb = mix(uFogColor, c.rgb, f);
    }
    fragColor = c;
}
)";

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

struct Uniforms {
    GLint viewProj, model, normalMat, uvScale, tex, color, lit, lightCount, lightDir, lightColor, ambient, fogMode,
        fog, fogColor, cameraPos;
};

struct Gpu {
    bool ready = false;
    bool failed = false;
    GLuint program = 0;
    Uniforms u{};
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GLuint> textures;
    GLuint dynVao = 0, dynVbo = 0;
    std::vector<float> scratch;  // lines and particles, rebuilt each frame in the same storage
    std::shared_ptr<const Texture> white;
};

Gpu& gpu() {
    static Gpu g;
    return g;
}

RenderStats& stats() {
    static RenderStats s;
    return s;
}

GLuint compile(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        log::error("Renderer: shader not compiled: {}", buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool ensureReady() {
    Gpu& g = gpu();
    if (g.ready) return true;
    if (g.failed) return false;
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
        g.failed = true;
        return false;
    }
    g.program = glCreateProgram();
    glAttachShader(g.program, vs);
    glAttachShader(g.program, fs);
    glLinkProgram(g.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(g.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(g.program, sizeof buf, nullptr, buf);
        log::error("Renderer: shader program not linked: {}", buf);
        g.failed = true;
        return false;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(g.program, n); };
    g.u = Uniforms{loc("uViewProj"), loc("uModel"),      loc("uNormalMat"), loc("uUVScale"),  loc("uTex"),
                   loc("uColor"),    loc("uLit"),        loc("uLightCount"), loc("uLightDir"), loc("uLightColor"),
                   loc("uAmbient"),  loc("uFogMode"),    loc("uFog"),       loc("uFogColor"), loc("uCameraPos")};
    glGenVertexArrays(1, &g.dynVao);
    glGenBuffers(1, &g.dynVbo);
    glBindVertexArray(g.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dynVbo);
    const GLsizei stride = 12 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    glBindVertexArray(0);
    if (!g.white) g.white = textureNamed("generated:white");
    g.ready = true;
    return true;
}

// ---- meshes and textures on the GPU -----------------------------------------------------------

const GpuMesh& gpuMesh(const Mesh& m) {
    Gpu& g = gpu();
    auto [it, fresh] = g.meshes.try_emplace(m.id);
    GpuMesh& gm = it->second;
    if (!fresh) return gm;
    glGenVertexArrays(1, &gm.vao);
    glGenBuffers(1, &gm.vbo);
    glGenBuffers(1, &gm.ibo);
    glBindVertexArray(gm.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gm.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.data.vertices.size() * sizeof(Vertex)), m.data.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.data.indices.size() * sizeof(uint32_t)), m.data.indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glDisableVertexAttribArray(3);  // colour comes from the constant attribute: white
    glBindVertexArray(0);
    gm.count = GLsizei(m.data.indices.size());
    return gm;
}

GLuint gpuTexture(const Texture& t) {
    Gpu& g = gpu();
    auto [it, fresh] = g.textures.try_emplace(t.id, 0);
    if (!fresh) return it->second;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.image.width, t.image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.image.rgba.data());
    GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (t.repeat) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    it->second = id;
    return id;
}

void bindTexture(const Texture& t) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gpuTexture(t));
}

// ---- the frame --------------------------------------------------------------------------------

void setColor(GLint loc, const Color& c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }

void setModel(const glm::mat4& model) {
    const Uniforms& u = gpu().u;
    glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(model));
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(u.normalMat, 1, GL_FALSE, glm::value_ptr(nm));
    // Our triangles are front-facing clockwise once the view has mirrored Z; a mirroring scale
    // turns them round once more.
    glFrontFace(glm::determinant(glm::mat3(model)) < 0 ? GL_CCW : GL_CW);
}

void drawMeshRenderer(MeshRenderer& mr) {
    const Mesh* mesh = mr.currentMesh();
    if (!mesh || mesh->data.empty()) return;
    const Uniforms& u = gpu().u;
    setModel(mr.transform().localToWorldMatrix());
    setColor(u.color, mr.color);
    glUniform1i(u.lit, mr.lit ? 1 : 0);
    glUniform2f(u.uvScale, mr.textureScale.x, mr.textureScale.y);
    bindTexture(mr.currentTexture());
    const GpuMesh& gm = gpuMesh(*mesh);
    glBindVertexArray(gm.vao);
    glDrawElements(GL_TRIANGLES, gm.count, GL_UNSIGNED_INT, nullptr);
    RenderStats& s = stats();
    ++s.drawCalls;
    ++s.meshRenderers;
    s.triangles += gm.count / 3;
}

// ---- lines and particles ----------------------------------------------------------------------

void pushVertex(std::vector<float>& out, const Vector3& p, const Vector2& uv, const Color& c) {
    out.insert(out.end(), {p.x, p.y, p.z, 0.0f, 1.0f, 0.0f, uv.x, uv.y, c.r, c.g, c.b, c.a});
}

void pushQuad(std::vector<float>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Color& ca, const Color& cd) {
    // a-b one edge, d-c the other; two triangles
    pushVertex(out, a, {0, 0}, ca);
    pushVertex(out, b, {1, 0}, ca);
    pushVertex(out, c, {1, 1}, cd);
    pushVertex(out, a, {0, 0}, ca);
    pushVertex(out, c, {1, 1}, cd);
    pushVertex(out, d, {0, 1}, cd);
}

void drawScratch(const Texture& tex) {
    Gpu& g = gpu();
    if (g.scratch.empty()) return;
    bindTexture(tex);
    glBindVertexArray(g.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.scratch.size() * sizeof(float)), g.scratch.data(), GL_STREAM_DRAW);
    GLsizei n = GLsizei(g.scratch.size() / 12);
    glDrawArrays(GL_TRIANGLES, 0, n);
    ++stats().drawCalls;
    stats().triangles += n / 3;
}

void buildLine(LineRenderer& line, const Vector3& cameraPos, const Vector3& cameraRight, std::vector<float>& out) {
    size_t n = line.positions.size();
    if (n < 2) return;
    const Transform& tr = line.transform();
    auto point = [&](size_t i) { return line.useWorldSpace ? line.positions[i] : tr.transformPoint(line.positions[i]); };
    auto side = [&](size_t i) {
        Vector3 p = point(i);
        Vector3 t = point(std::min(i + 1, n - 1)) - point(i == 0 ? 0 : i - 1);
        Vector3 s = glm::cross(t, cameraPos - p);
        float len = glm::length(s);
        s = len > 1e-6f ? s / len : cameraRight;
        return s * (line.width * 0.5f);
    };
    Vector3 prevP = point(0), prevS = side(0);
    for (size_t i = 1; i < n; ++i) {
        Vector3 p = point(i), s = side(i);
        pushQuad(out, prevP - prevS, prevP + prevS, p + s, p - s, line.color, line.color);
        prevP = p;
        prevS = s;
    }
}

void buildParticles(const ParticleSystem& ps, const Vector3& right, const Vector3& up, std::vector<float>& out) {
    for (const Particle& p : ps.particles()) {
        Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        Color c = ps.colorOf(p);
        pushQuad(out, p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, c, c);
    }
    stats().particles += ps.particleCount();
}

}  // namespace

void drawScene(int width, int height) {
    stats() = RenderStats{};
    glViewport(0, 0, width, height);
    Camera* cam = Camera::current();
    Color bg = cam ? cam->backgroundColor : Color{0, 0, 0, 1};
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam || width <= 0 || height <= 0 || !ensureReady()) return;
    Gpu& g = gpu();
    const Uniforms& u = g.u;

    CameraView view = cam->viewFor(float(width) / float(height));
    glm::mat4 viewProj = view.projection() * view.view();
    glUseProgram(g.program);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3f(u.cameraPos, view.position.x, view.position.y, view.position.z);
    glUniform1i(u.tex, 0);
    glVertexAttrib4f(3, 1, 1, 1, 1);

    float dirs[12] = {}, colors[12] = {};
    int lights = 0;
    for (Light* l : enabledList<Light>()) {
        if (lights == 4) break;
        Vector3 d = glm::normalize(l->transform().forward());
        Vector3 c = Vector3(l->color.r, l->color.g, l->color.b) * l->intensity;
        for (int k = 0; k < 3; ++k) {
            dirs[lights * 3 + k] = d[k];
            colors[lights * 3 + k] = c[k];
        }
        ++lights;
    }
    glUniform1i(u.lightCount, lights);
    glUniform3fv(u.lightDir, 4, dirs);
    glUniform3fv(u.lightColor, 4, colors);
    const auto& settingsList = enabledList<RenderSettings>();
    RenderSettings defaults;
    const RenderSettings& rs = settingsList.empty() ? defaults : *settingsList.front();
    glUniform3f(u.ambient, rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
    glUniform1i(u.fogMode, rs.fog ? int(rs.fogMode) + 1 : 0);
    glUniform3f(u.fog, rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity);
    glUniform3f(u.fogColor, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    auto& renderers = enabledList<MeshRenderer>();
    for (MeshRenderer* mr : renderers)
        if (!mr->decal && mr->color.a >= 1) drawMeshRenderer(*mr);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -4);
    for (MeshRenderer* mr : renderers)
        if (mr->decal) drawMeshRenderer(*mr);
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (MeshRenderer* mr : renderers)
        if (!mr->decal && mr->color.a < 1) drawMeshRenderer(*mr);

    // Lines and particles: unlit, seen from both sides.
    glDisable(GL_CULL_FACE);
    setModel(glm::mat4(1));
    glUniform1i(u.lit, 0);
    glUniform2f(u.uvScale, 1, 1);
    setColor(u.color, Color{1, 1, 1, 1});
    Vector3 right = view.rotation * math::kRight, up = view.rotation * math::kUp;
    g.scratch.clear();
    for (LineRenderer* line : enabledList<LineRenderer>()) buildLine(*line, view.position, right, g.scratch);
    drawScratch(*g.white);
    for (ParticleSystem* ps : enabledList<ParticleSystem>()) {
        if (ps->particleCount() == 0) continue;
        g.scratch.clear();
        buildParticles(*ps, right, up, g.scratch);
        drawScratch(*textureNamed(ps->texture));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// ---- screen-space pictures --------------------------------------------------------------------

void drawScreenTexture(const Texture& texture, float x, float y, float w, float h, int sw, int sh) {
    if (!ensureReady() || sw <= 0 || sh <= 0) return;
    Gpu& g = gpu();
    const Uniforms& u = g.u;
    glViewport(0, 0, sw, sh);
    glUseProgram(g.program);
    // Pixels from the top left straight to clip space; no view, so no mirroring here.
    glm::mat4 ortho = glm::ortho(0.0f, float(sw), float(sh), 0.0f, -1.0f, 1.0f);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(ortho));
    glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(glm::mat4(1)));
    glUniform1i(u.lit, 0);
    glUniform1i(u.fogMode, 0);
    glUniform2f(u.uvScale, 1, 1);
    glUniform1i(u.tex, 0);
    setColor(u.color, Color{1, 1, 1, 1});
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.scratch.clear();
    Color white{1, 1, 1, 1};
    pushVertex(g.scratch, {x, y, 0}, {0, 0}, white);
    pushVertex(g.scratch, {x + w, y, 0}, {1, 0}, white);
    pushVertex(g.scratch, {x + w, y + h, 0}, {1, 1}, white);
    pushVertex(g.scratch, {x, y, 0}, {0, 0}, white);
    pushVertex(g.scratch, {x + w, y + h, 0}, {1, 1}, white);
    pushVertex(g.scratch, {x, y + h, 0}, {0, 1}, white);
    drawScratch(texture);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

const RenderStats& lastFrameStats() { return stats(); }

void dropTexture(uint64_t id) {
    Gpu& g = gpu();
    if (auto it = g.textures.find(id); it != g.textures.end()) {
        glDeleteTextures(1, &it->second);
        g.textures.erase(it);
    }
}

void forgetGpuResources() {
    Gpu& g = gpu();
    auto white = g.white;
    g = Gpu{};
    g.white = white;
}

void releaseGpuResources() {
    Gpu& g = gpu();
    if (g.ready) {
        for (auto& [id, m] : g.meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [id, t] : g.textures) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &g.dynVao);
        glDeleteBuffers(1, &g.dynVbo);
        glDeleteProgram(g.program);
    }
    forgetGpuResources();
}

// ---- the subsystem ----------------------------------------------------------------------------

void Renderer::render() {
    if (!Display::presenting()) return;
    int w = 0, h = 0;
    Display::drawableSize(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawScene(w, h);
}

namespace {
const SubsystemRegistrar kRenderer("render", 800, []() -> std::unique_ptr<Subsystem> {
    return std::make_unique<Renderer>();
});
}  // namespace

}  // namespace rt::render
