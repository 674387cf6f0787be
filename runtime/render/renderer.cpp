// Sections: shaders and GPU state | meshes and textures on the GPU | the frame | lines and
// particles | screen-space pictures | the subsystem.

#include "runtime/render/renderer.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/draw_list.h"
#include "runtime/render/particles.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace rt::render {

namespace {

// ---- shaders and GPU state --------------------------------------------------------------------

const char* kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
// Per instance: the model matrix, its normal matrix and the material colour. Lines, particles
// and overlays leave these arrays off and get the identity and white as constants.
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
layout(location = 11) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec2 uUVScale;
uniform int uLit;
uniform int uLightCount;
uniform vec3 uLightDir[4];
uniform vec3 uLightColor[4];
uniform vec3 uAmbient;
out vec3 vLight;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 w = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // Directional lights without highlights: the light of a flat face is the same at each of
    // its corners, so it is worked out per corner, not for every pixel.
    vLight = vec3(1.0);
    if (uLit == 1) {
        vec3 n = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
        vLight = uAmbient;
        for (int i = 0; i < 4; ++i) {
            if (i >= uLightCount) break;
            vLight += uLightColor[i] * max(dot(n, -uLightDir[i]), 0.0);
        }
    }
    vUV = aUV * uUVScale;
    vColor = aColor * iColor;
    gl_Position = uViewProj * w;
}
)";

// Made in three kinds: TEXTURED samples uTex; the plain one is for the plain white texture, whose
// sample is exactly 1 and costs llvmpipe a filtered fetch for every pixel; FLAT (textured, for
// the UI over the screen) has no light and no fog at all, since llvmpipe runs both branches'
// code for every pixel even when a uniform switches them off.
const char* kFragmentShader = R"(
precision highp float;
in vec3 vLight;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uFogMode;
uniform vec3 uFog;
uniform vec3 uFogColor;
uniform vec3 uCameraPos;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 c = texture(uTex, vUV) * vColor;
#else
    vec4 c = vColor;
#endif
#ifndef FLAT
    c.rgb *= vLight;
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
#endif
    fragColor = c;
}
)";

// The GL names of one uploaded mesh; `count` is its number of indices, not of triangles.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

// Locations in one program. A uniform that a program does not use, such as uTex in the plain kind,
// has location -1, and GL ignores values set there.
struct Uniforms {
    GLint viewProj, uvScale, tex, lit, lightCount, lightDir, lightColor, ambient, fogMode, fog, fogColor, cameraPos;
};

constexpr GLuint kInstanceAttrib = 4;   // 4..7 model columns, 8..10 normal columns, 11 colour
// 16 for the model matrix, 9 for the normal matrix and 4 for the colour. writeInstances writes
// them in this order and drawBatches reads them at floats 0, 16 and 25, so the three must change
// together.
constexpr int kInstanceFloats = 29;

// A range of the frame's line and particle vertices and the texture it is drawn with.
struct ScratchRange {
    // Borrowed, not owned: the texture must live until the ranges are drawn.
    const Texture* texture;
    GLint first;
    GLsizei count;
};

// The values index Gpu::programs and the arrays in Bound; kProgramKinds is the number of kinds and
// must stay last.
enum ProgramKind { kPlain, kTextured, kFlat, kProgramKinds };

struct Program {
    GLuint id = 0;
    Uniforms u{};
};

// The renderer's whole state on the graphics context. The names in it are valid for one context;
// forgetGpuResources replaces the object when that context is gone.
struct Gpu {
    bool ready = false;
    // Set when a shader does not build, so that later frames do not compile and log again.
    bool failed = false;
    Program programs[kProgramKinds];
    // Keyed by Mesh::id, and the textures below by Texture::id. An entry is uploaded when it is
    // first drawn.
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GLuint> textures;
    GLuint dynVao = 0, dynVbo = 0, instanceVbo = 0;
    // A unit square for screen-space pictures, placed by the constant model matrix: a picture
    // needs no upload, so many in a frame never wait for the ones before.
    GLuint screenVao = 0, screenVbo = 0;
    // Per-frame storage, reused: a steady frame allocates nothing.
    DrawPass opaque, decals, blended;
    std::vector<float> instances;  // every pass's, uploaded once a frame
    std::vector<float> scratch;    // lines and particles, likewise
    std::vector<ScratchRange> scratchRanges;
    std::shared_ptr<const Texture> white;
    // What the last draw left bound, so that runs of alike objects skip redundant calls.
    struct Bound {
        // The starting values mean "not known": no real draw uses them, so the first request after
        // a reset reaches GL. Code that binds directly must correct these fields or reset them.
        GLuint vao = 0, texture = 0, arrayBuffer = 0;
        int program = -1;
        int lit[kProgramKinds] = {-1, -1, -1};  // uniforms are each program's own
        Vector2 uvScale[kProgramKinds] = {Vector2(-1), Vector2(-1), Vector2(-1)};
        GLenum frontFace = 0;
    } bound;
};

Gpu& gpu() {
    static Gpu g;
    return g;
}

// Zeroed at the start of drawScene; the screen-space pictures drawn afterwards add to the same
// counts.
RenderStats& stats() {
    static RenderStats s;
    return s;
}

GLuint compile(GLenum kind, const char* defines, const char* src) {
    GLuint s = glCreateShader(kind);
    // The version line must come first in a GLSL ES 3.00 shader, and the defines must stand before
    // the source that tests them.
    const char* parts[] = {"#version 300 es\n", defines, src};
    glShaderSource(s, 3, parts, nullptr);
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

void pushVertex(std::vector<float>& out, const Vector3& p, const Vector2& uv, const Color& c) {
    // Twelve floats to a vertex, the layout makeVertexArray describes. The normal is a filler, as
    // what is drawn from these vertices is unlit.
    out.insert(out.end(), {p.x, p.y, p.z, 0.0f, 1.0f, 0.0f, uv.x, uv.y, c.r, c.g, c.b, c.a});
}

// A vertex array over a buffer of interleaved position, normal, uv and colour (as pushVertex
// writes them).
void makeVertexArray(GLuint& vao, GLuint& vbo) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // 48 bytes to a vertex, with the normal at byte 12, the uv at 24 and the colour at 32. The
    // instance attributes are left off, so the constants from setConstantInstance apply.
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
}

bool link(Program& p, const char* defines) {
    GLuint vs = compile(GL_VERTEX_SHADER, "", kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, defines, kFragmentShader);
    if (!vs || !fs) return false;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // GL keeps an attached shader until its program is deleted, so the names can be given up here.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(p.id, sizeof buf, nullptr, buf);
        log::error("Renderer: shader program not linked: {}", buf);
        return false;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.u = Uniforms{loc("uViewProj"),  loc("uUVScale"),   loc("uTex"),      loc("uLit"),
                   loc("uLightCount"), loc("uLightDir"),  loc("uLightColor"), loc("uAmbient"),
                   loc("uFogMode"),    loc("uFog"),       loc("uFogColor"),  loc("uCameraPos")};
    // glUniform1i writes to the program in use, so this one must be made current first.
    glUseProgram(p.id);
    glUniform1i(p.u.tex, 0);  // one texture unit throughout
    return true;
}

// Builds the programs and shared buffers on the first call that finds a context without them; the
// drawing functions return early when this gives false. It binds GL objects directly, so the
// callers reset `bound` afterwards.
bool ensureReady() {
    Gpu& g = gpu();
    if (g.ready) return true;
    if (g.failed) return false;
    if (!link(g.programs[kPlain], "") || !link(g.programs[kTextured], "#define TEXTURED\n") ||
        !link(g.programs[kFlat], "#define TEXTURED\n#define FLAT\n")) {
        g.failed = true;
        return false;
    }
    glGenBuffers(1, &g.instanceVbo);
    makeVertexArray(g.dynVao, g.dynVbo);
    makeVertexArray(g.screenVao, g.screenVbo);
    std::vector<float> square;
    // Two triangles, with each corner's uv equal to its position: the picture's first row
    // therefore lies along y = 0.
    for (Vector2 c : {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 0), Vector2(1, 1), Vector2(0, 1)})
        pushVertex(square, Vector3(c, 0), c, Color{1, 1, 1, 1});
    glBindBuffer(GL_ARRAY_BUFFER, g.screenVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(square.size() * sizeof(float)), square.data(), GL_STATIC_DRAW);
    // forgetGpuResources keeps this texture, so it is looked up again only when there is none yet.
    if (!g.white) g.white = textureNamed("generated:white");
    g.ready = true;
    return true;
}

// ---- meshes and textures on the GPU -----------------------------------------------------------

const GpuMesh& gpuMesh(const Mesh& m) {
    Gpu& g = gpu();
    // One lookup that either finds the entry or adds an empty one. References into an
    // unordered_map survive later insertions, so the result can be held while other meshes are
    // added.
    auto [it, fresh] = g.meshes.try_emplace(m.id);
    GpuMesh& gm = it->second;
    // The data is sent once per id: changing a mesh's vertices under the same id would not reach
    // the GPU.
    if (!fresh) return gm;
    glGenVertexArrays(1, &gm.vao);
    glGenBuffers(1, &gm.vbo);
    glGenBuffers(1, &gm.ibo);
    glBindVertexArray(gm.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gm.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.data.vertices.size() * sizeof(Vertex)), m.data.vertices.data(),
                 GL_STATIC_DRAW);
    // The vertex array records this binding, so the index buffer must be bound while the array is,
    // and must not be unbound before it.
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
    for (GLuint a = kInstanceAttrib; a < kInstanceAttrib + 8; ++a) {
        glEnableVertexAttribArray(a);
        // Advances once per instance instead of once per vertex. The pointers are set in
        // drawBatches, since they differ from batch to batch.
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    // The calls above went round the cache, so it is brought back in line; otherwise
    // bindVertexArray could skip a bind that is needed.
    g.bound.vao = 0;
    g.bound.arrayBuffer = gm.vbo;
    gm.count = GLsizei(m.data.indices.size());
    return gm;
}

GLuint gpuTexture(const Texture& t) {
    Gpu& g = gpu();
    auto [it, fresh] = g.textures.try_emplace(t.id, 0);
    if (!fresh) return it->second;
    GLuint id = 0;
    glGenTextures(1, &id);
    // Not noted in `bound` here: the one caller, bindTexture, records the id straight afterwards.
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
        // GL's default minifying filter expects mipmaps; with just the one level the texture would
        // be incomplete and not show its picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    it->second = id;
    return id;
}

void bindTexture(const Texture& t) {
    GLuint id = gpuTexture(t);
    if (gpu().bound.texture == id) return;
    gpu().bound.texture = id;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);
}

void bindArrayBuffer(GLuint vbo) {
    if (gpu().bound.arrayBuffer == vbo) return;
    gpu().bound.arrayBuffer = vbo;
    // glVertexAttribPointer and glBufferData act on the buffer bound here, so this must come
    // before either.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
}

void bindVertexArray(GLuint vao) {
    if (gpu().bound.vao == vao) return;
    gpu().bound.vao = vao;
    glBindVertexArray(vao);
}

// The plain white texture needs no sampling.
bool isPlainWhite(const Texture& t) {
    // Judged by content, so a loaded 1 × 1 white picture counts too. The size is compared before
    // the bytes are read.
    const auto& px = t.image.rgba;
    return t.image.width == 1 && t.image.height == 1 && px.size() == 4 && px[0] == 255 && px[1] == 255 &&
           px[2] == 255 && px[3] == 255;
}

// Must run before setLit or setUVScale, which use bound.program as an index and write to the
// current program.
const Program& useProgram(int kind) {
    Gpu& g = gpu();
    if (g.bound.program != kind) {
        g.bound.program = kind;
        glUseProgram(g.programs[kind].id);
    }
    return g.programs[kind];
}

// The program for drawing with `t`, in use with `t` bound.
void useTexture(const Texture& t) {
    if (isPlainWhite(t)) {
        useProgram(kPlain);
        return;  // never sampled
    }
    useProgram(kTextured);
    bindTexture(t);
}

void setLit(bool lit) {
    Gpu& g = gpu();
    int p = g.bound.program;
    // The stored value is -1 until this program has been given one, and that equals neither 0 nor
    // 1.
    if (g.bound.lit[p] == int(lit)) return;
    g.bound.lit[p] = int(lit);
    glUniform1i(g.programs[p].u.lit, lit ? 1 : 0);
}

void setUVScale(const Vector2& s) {
    Gpu& g = gpu();
    int p = g.bound.program;
    if (g.bound.uvScale[p] == s) return;
    g.bound.uvScale[p] = s;
    glUniform2f(g.programs[p].u.uvScale, s.x, s.y);
}

// ---- the frame --------------------------------------------------------------------------------

void setFrontFace(bool mirrored) {
    // Our triangles are front-facing clockwise once the view has mirrored Z; a mirroring scale
    // turns them round once more.
    GLenum front = mirrored ? GL_CCW : GL_CW;
    if (gpu().bound.frontFace != front) {
        gpu().bound.frontFace = front;
        glFrontFace(front);
    }
}

// Identity transform and white for geometry already in world (or screen) space.
void setConstantInstance() {
    // These constants reach the shader where the bound vertex array has the attribute switched
    // off, so a mesh's array, which has them on, ignores them.
    glVertexAttrib4f(kInstanceAttrib + 0, 1, 0, 0, 0);
    glVertexAttrib4f(kInstanceAttrib + 1, 0, 1, 0, 0);
    glVertexAttrib4f(kInstanceAttrib + 2, 0, 0, 1, 0);
    glVertexAttrib4f(kInstanceAttrib + 3, 0, 0, 0, 1);
    glVertexAttrib3f(kInstanceAttrib + 4, 1, 0, 0);
    glVertexAttrib3f(kInstanceAttrib + 5, 0, 1, 0);
    glVertexAttrib3f(kInstanceAttrib + 6, 0, 0, 1);
    glVertexAttrib4f(kInstanceAttrib + 7, 1, 1, 1, 1);
    glVertexAttrib4f(3, 1, 1, 1, 1);
    // The batches drawn before may have ended with a mirrored object.
    setFrontFace(false);
}

// The six planes of the view volume (normals inward), from the view-projection matrix.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& vp) {
        // GLM stores columns, so after the transpose t[i] is row i of the matrix.
        glm::mat4 t = glm::transpose(vp);
        for (int i = 0; i < 3; ++i) {
            // A point is inside when -w <= x <= w in clip space, and the same for y and z. Written
            // with the matrix rows, that is row 3 + row i >= 0 and row 3 - row i >= 0.
            planes[i * 2] = t[3] + t[i];
            planes[i * 2 + 1] = t[3] - t[i];
        }
        // With normals of length 1 the plane equation gives a distance in world units, which can
        // be compared with a radius.
        for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool outside(const Vector3& centre, float radius) const {
        // A sphere counts as outside when it lies wholly behind one plane. One near a corner of
        // the volume may be kept although it is not visible; that costs a draw and loses nothing.
        for (const glm::vec4& p : planes)
            if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return true;
        return false;
    }
};

// From a point to the nearest point of a box (zero inside it).
float distanceToBox(const Vector3& p, const Vector3& centre, const Vector3& extents) {
    // For a point at (5, 0, 0) and a box of half size 1 round the origin the difference is (4, -1,
    // -1); the negative parts become 0 and the distance is 4.
    return glm::length(glm::max(glm::abs(p - centre) - extents, Vector3(0)));
}

// Adds one draw item for the object unless it has nothing to draw or lies outside the view. The
// item points to the mesh and the texture without owning them, so it is good for this frame.
void gather(MeshRenderer& mr, const Vector3& cameraPos, const Frustum& frustum, std::vector<DrawItem>& out) {
    const Mesh* mesh = mr.currentMesh();
    if (!mesh || mesh->data.empty()) return;
    const Transform& t = mr.transform();
    glm::mat4 model = t.localToWorldMatrix();
    // The longest axis, so that the sphere still covers a mesh scaled unevenly: scale (1, 3, 1)
    // turns a radius of 0.5 into 1.5.
    float scale = std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])), glm::length(Vector3(model[2]))});
    Vector3 centre(model * Vector4(mesh->boundsCentre, 1));
    if (frustum.outside(centre, mesh->boundsRadius * scale)) {
        ++stats().culled;
        return;
    }
    // The world box round the mesh's box: its half size along each world axis, from the model's
    // axes turned to face it.
    glm::mat3 m3(model);
    // A box of half size (1, 1, 1) turned 45 degrees round Y gets 0.71 + 0.71 = 1.41 along X and
    // Z, and 1 along Y.
    Vector3 extents = glm::abs(m3[0]) * mesh->boundsExtents.x + glm::abs(m3[1]) * mesh->boundsExtents.y +
                      glm::abs(m3[2]) * mesh->boundsExtents.z;
    // A negative determinant means an odd number of mirrored axes, as with scale (-1, 1, 1); such
    // an object's triangles turn round, and setFrontFace allows for it.
    out.push_back(DrawItem{mesh, &mr.currentTexture(), mr.lit, glm::determinant(m3) < 0, mr.textureScale,
                       glm::length(Vector3(model[3]) - cameraPos), distanceToBox(cameraPos, centre, extents),
                       uint32_t(out.size()), model, mr.color});
}

// Appends the pass's instances in the order its batches are drawn.
void writeInstances(DrawPass& pass, std::vector<float>& out) {
    for (DrawBatch& b : pass.batches) {
        // Where the batch starts in the shared buffer, counted in instances: after 3 opaque ones
        // the first decal batch gets 3. It relies on `out` holding whole instances of 29 floats.
        b.instance = uint32_t(out.size() / kInstanceFloats);
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            const DrawItem& it = pass.items[i];
            const float* m = glm::value_ptr(it.model);
            out.insert(out.end(), m, m + 16);
            // The inverse transpose keeps normals at right angles to the surface when the scale is
            // uneven: scale (2, 1, 1) becomes (0.5, 1, 1). The vertex shader brings the length
            // back to 1.
            glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            const float* n = glm::value_ptr(nm);
            out.insert(out.end(), n, n + 9);
            out.insert(out.end(), {it.color.r, it.color.g, it.color.b, it.color.a});
        }
    }
}

void drawBatches(const DrawPass& pass) {
    Gpu& g = gpu();
    const GLsizei stride = kInstanceFloats * sizeof(float);
    RenderStats& s = stats();
    for (const DrawBatch& b : pass.batches) {
        // The first item speaks for the batch: mesh, texture, lighting, uv scale and mirroring are
        // read from it, and just the matrices and the colour differ per instance.
        const DrawItem& it = pass.items[b.first];
        // Comes before the binds below, because uploading a new mesh changes the bound vertex
        // array and buffer.
        const GpuMesh& gm = gpuMesh(*it.mesh);
        bindVertexArray(gm.vao);
        bindArrayBuffer(g.instanceVbo);
        // OpenGL ES 3.0 has no draw call with a first instance, so the attribute pointers are
        // moved to the batch's start instead: instance 3 begins at byte 3 × 116 = 348.
        size_t base = size_t(b.instance) * size_t(stride);
        for (GLuint k = 0; k < 4; ++k)
            glVertexAttribPointer(kInstanceAttrib + k, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + k * 4 * sizeof(float)));
        for (GLuint k = 0; k < 3; ++k)
            glVertexAttribPointer(kInstanceAttrib + 4 + k, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + (16 + k * 3) * sizeof(float)));
        glVertexAttribPointer(kInstanceAttrib + 7, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + 25 * sizeof(float)));
        // Chooses the program, so it must stand before the two setters that write that program's
        // uniforms.
        useTexture(*it.texture);
        setLit(it.lit);
        setUVScale(it.uvScale);
        setFrontFace(it.mirrored);
        GLsizei n = GLsizei(b.count);
        glDrawElementsInstanced(GL_TRIANGLES, gm.count, GL_UNSIGNED_INT, nullptr, n);
        ++s.drawCalls;
        s.meshRenderers += n;
        // A box has 36 indices; 5 instances of it count as 60 triangles.
        s.triangles += gm.count / 3 * n;
    }
}

// ---- lines and particles ----------------------------------------------------------------------

void pushQuad(std::vector<float>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Color& ca, const Color& cd) {
    // a-b one edge, d-c the other; two triangles
    pushVertex(out, a, {0, 0}, ca);
    // The triangles are (a, b, c) and (a, c, d), with a and c repeated because these draws use no
    // index buffer. `ca` colours the a-b edge and `cd` the d-c edge.
    pushVertex(out, b, {1, 0}, ca);
    pushVertex(out, c, {1, 1}, cd);
    pushVertex(out, a, {0, 0}, ca);
    pushVertex(out, c, {1, 1}, cd);
    pushVertex(out, d, {0, 1}, cd);
}

// Uploads a frame's vertices (one upload: rewriting a buffer that queued draws still read
// would make llvmpipe finish them first) into the bound vertex array's buffer.
void upload(GLuint vbo, const std::vector<float>& vertices) {
    bindArrayBuffer(vbo);
    // Replaces the buffer's whole storage, whatever size it had before.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
}

// Unlit, untransformed vertices (lines, particles, screen pictures).
void drawVertices(const Texture& tex, GLint first, GLsizei count) {
    if (count <= 0) return;
    useTexture(tex);
    setLit(false);
    setUVScale(Vector2(1, 1));
    glDrawArrays(GL_TRIANGLES, first, count);
    ++stats().drawCalls;
    stats().triangles += count / 3;
}

// Marks the scratch vertices added since the last range as drawn with `tex`.
void endRange(const Texture& tex) {
    Gpu& g = gpu();
    // A range starts where the last one ended, so calling this after each group of vertices leaves
    // no gaps or overlaps.
    GLint first = g.scratchRanges.empty() ? 0 : g.scratchRanges.back().first + g.scratchRanges.back().count;
    GLsizei count = GLsizei(g.scratch.size() / 12) - first;
    // A group that added nothing gets no range, and so no draw call.
    if (count > 0) g.scratchRanges.push_back(ScratchRange{&tex, first, count});
}

// Turns the line into a ribbon that faces the camera, one quad between neighbouring points: 4
// points give 3 quads, or 18 vertices.
void buildLine(LineRenderer& line, const Vector3& cameraPos, const Vector3& cameraRight, std::vector<float>& out) {
    size_t n = line.positions.size();
    if (n < 2) return;
    const Transform& tr = line.transform();
    auto point = [&](size_t i) { return line.useWorldSpace ? line.positions[i] : tr.transformPoint(line.positions[i]); };
    auto side = [&](size_t i) {
        Vector3 p = point(i);
        // The direction from the previous point to the next, or along the single segment at either
        // end. Both quads at a joint share the side worked out from it, so they meet without a
        // gap.
        Vector3 t = point(std::min(i + 1, n - 1)) - point(i == 0 ? 0 : i - 1);
        Vector3 s = glm::cross(t, cameraPos - p);
        float len = glm::length(s);
        // The cross product vanishes where the line points straight at the camera or its points
        // coincide; the camera's right then gives the ribbon some width.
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
        // Half the size to each side of the centre, along the camera's own axes, so the quad is
        // parallel to the screen.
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
    // The clear obeys the depth mask, so depth writing must be on or the old depths would stay.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera the picture is still cleared, to black. The size test also keeps the aspect
    // below from dividing by zero.
    if (!cam || width <= 0 || height <= 0 || !ensureReady()) return;
    Gpu& g = gpu();

    // Nothing is assumed about what was bound since the last frame; the vertex array is unbound
    // too, to match the cache's 0.
    g.bound = Gpu::Bound{};
    glBindVertexArray(0);
    CameraView view = cam->viewFor(float(width) / float(height));
    glm::mat4 viewProj = view.projection() * view.view();
    const Frustum frustum(viewProj);
    glVertexAttrib4f(3, 1, 1, 1, 1);  // mesh vertices have no colour of their own

    float dirs[12] = {}, colors[12] = {};
    int lights = 0;
    for (Light* l : enabledList<Light>()) {
        // The shader's arrays hold four lights, so the first four in the enabled list count and
        // the rest are left out.
        if (lights == 4) break;
        Vector3 d = glm::normalize(l->transform().forward());
        Vector3 c = Vector3(l->color.r, l->color.g, l->color.b) * l->intensity;
        for (int k = 0; k < 3; ++k) {
            dirs[lights * 3 + k] = d[k];
            colors[lights * 3 + k] = c[k];
        }
        ++lights;
    }
    // Without a RenderSettings in the scene: no fog, the default ambient light.
    const auto& settingsList = enabledList<RenderSettings>();
    const RenderSettings* rs = settingsList.empty() ? nullptr : settingsList.front();
    Color ambient = rs ? rs->ambientLight : kDefaultAmbientLight;
    // Uniform values belong to a program, not to the context, so each kind needs its own copy of
    // the frame's values.
    for (int kind = 0; kind < kProgramKinds; ++kind) {
        const Uniforms& u = useProgram(kind).u;
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3f(u.cameraPos, view.position.x, view.position.y, view.position.z);
        glUniform1i(u.lightCount, lights);
        glUniform3fv(u.lightDir, 4, dirs);
        glUniform3fv(u.lightColor, 4, colors);
        glUniform3f(u.ambient, ambient.r, ambient.g, ambient.b);
        // The shader keeps 0 for no fog, so the enum's values are shifted up by one.
        glUniform1i(u.fogMode, rs && rs->fog ? int(rs->fogMode) + 1 : 0);
        if (rs) {
            glUniform3f(u.fog, rs->fogStartDistance, rs->fogEndDistance, rs->fogDensity);
            glUniform3f(u.fogColor, rs->fogColor.r, rs->fogColor.g, rs->fogColor.b);
        }
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    // Every pass is gathered and sorted first, so that their instances go up in one upload.
    auto& renderers = enabledList<MeshRenderer>();
    g.opaque.clear();
    g.decals.clear();
    g.blended.clear();
    for (MeshRenderer* mr : renderers) {
        // The decal flag is tested first, so a decal goes to its own pass whatever its alpha; of
        // the others, those with an alpha below 1 are blended.
        DrawPass& pass = mr->decal ? g.decals : mr->color.a >= 1 ? g.opaque : g.blended;
        gather(*mr, view.position, frustum, pass.items);
    }
    sortOpaque(g.opaque);
    sortBlended(g.decals);
    sortBlended(g.blended);
    g.instances.clear();
    // Must follow the sorting, as it walks the batches and items in their final order and stores
    // in each batch where its instances begin.
    writeInstances(g.opaque, g.instances);
    writeInstances(g.decals, g.instances);
    writeInstances(g.blended, g.instances);
    if (!g.instances.empty()) upload(g.instanceVbo, g.instances);

    // Opaque pass.
    drawBatches(g.opaque);

    // Transparent pass: decals on the surfaces, then blended objects, far to near.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent objects are still tested against the opaque depths but leave none of their own,
    // so they do not hide what is blended after them.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the decals slightly towards the camera in depth, so they win against
    // the surface they lie on.
    glPolygonOffset(-1, -4);
    drawBatches(g.decals);
    glDisable(GL_POLYGON_OFFSET_FILL);
    drawBatches(g.blended);

    // Lines and particles: unlit, seen from both sides.
    Vector3 right = view.rotation * math::kRight, up = view.rotation * math::kUp;
    g.scratch.clear();
    g.scratchRanges.clear();
    for (LineRenderer* line : enabledList<LineRenderer>()) buildLine(*line, view.position, right, g.scratch);
    // The lines share one range with the white texture, and their colour comes from the vertices.
    // It must be closed before the particles are added, or they would fall into the same range.
    endRange(*g.white);
    for (ParticleSystem* ps : enabledList<ParticleSystem>()) {
        if (ps->particleCount() == 0) continue;
        buildParticles(*ps, right, up, g.scratch);
        endRange(ps->currentTexture());
    }
    // Ribbons and particle quads are not wound to any fixed side, so culling could drop them.
    glDisable(GL_CULL_FACE);
    if (!g.scratchRanges.empty()) {
        setConstantInstance();
        bindVertexArray(g.dynVao);
        // One upload serves the ranges drawn below, each of which picks its part by first vertex
        // and count.
        upload(g.dynVbo, g.scratch);
        for (const ScratchRange& r : g.scratchRanges) drawVertices(*r.texture, r.first, r.count);
    }
    // Back on for whatever is drawn next; culling stays off, and drawScene switches it on again
    // itself.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    bindVertexArray(0);
}

// ---- screen-space pictures --------------------------------------------------------------------

// Every program draws in screen pixels, unfogged, without depth or culling, blended; the caller
// picks the blend function. `fromTop`: y runs down from the top edge, else up from the bottom.
namespace {
void beginScreenPass(int sw, int sh, bool fromTop) {
    glViewport(0, 0, sw, sh);
    gpu().bound = Gpu::Bound{};
    // From the top, pixel (0, 0) lands at (-1, 1) in clip space; from the bottom it lands at (-1,
    // -1).
    const glm::mat4 ortho = fromTop ? glm::ortho(0.0f, float(sw), float(sh), 0.0f, -1.0f, 1.0f)
                                    : glm::ortho(0.0f, float(sw), 0.0f, float(sh), -1.0f, 1.0f);
    for (int kind = 0; kind < kProgramKinds; ++kind) {
        const Uniforms& u = useProgram(kind).u;
        // Overwrites the scene's matrix, which drawScene sets anew in each frame.
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(ortho));
        glUniform1i(u.fogMode, 0);
    }
    glBindVertexArray(0);
    setConstantInstance();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
}
}  // namespace

void drawScreenTexture(const Texture& texture, float x, float y, float w, float h, int sw, int sh) {
    if (!ensureReady() || sw <= 0 || sh <= 0) return;
    Gpu& g = gpu();
    // Pixels from the top left straight to clip space; no view, so no mirroring here.
    beginScreenPass(sw, sh, /*fromTop=*/true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The unit square scaled to w × h and moved to (x, y).
    glVertexAttrib4f(kInstanceAttrib + 0, w, 0, 0, 0);
    glVertexAttrib4f(kInstanceAttrib + 1, 0, h, 0, 0);
    // The last column moves the square, so its corner (1, 1) ends at (x + w, y + h). These columns
    // must be set after beginScreenPass, which puts the identity there.
    glVertexAttrib4f(kInstanceAttrib + 3, x, y, 0, 1);
    bindVertexArray(g.screenVao);
    drawVertices(texture, 0, 6);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    bindVertexArray(0);
}

// Expects 12 floats per vertex in pushVertex's layout, and `count` in vertices.
void drawScreenTriangles(const Texture& texture, const float* vertices, size_t count, int sw, int sh) {
    if (!ensureReady() || sw <= 0 || sh <= 0 || count < 3) return;
    Gpu& g = gpu();
    // Pixels from the bottom left, as the UI lays them out.
    beginScreenPass(sw, sh, /*fromTop=*/false);
    // Colour is mixed as usual, but alpha adds up as coverage: half-transparent over opaque gives
    // 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Drops an unfinished last triangle: 7 vertices become 6, or 72 floats.
    g.scratch.assign(vertices, vertices + count / 3 * 3 * 12);
    bindVertexArray(g.dynVao);
    upload(g.dynVbo, g.scratch);
    // Not through useTexture: the flat program samples its texture even when that is plain white,
    // so it must be bound in any case.
    useProgram(kFlat);
    bindTexture(texture);
    setUVScale(Vector2(1, 1));
    const GLsizei n = GLsizei(g.scratch.size() / 12);
    glDrawArrays(GL_TRIANGLES, 0, n);
    ++stats().drawCalls;
    stats().triangles += n / 3;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    bindVertexArray(0);
}

namespace {
OverlayPass& overlayPass() {
    static OverlayPass p = nullptr;
    return p;
}
}  // namespace

void setOverlayPass(OverlayPass pass) { overlayPass() = pass; }

void drawOverlayPass(int width, int height) {
    if (overlayPass()) overlayPass()(width, height);
}

// A reference to the running counts, not a copy: the values change with the next draw.
const RenderStats& lastFrameStats() { return stats(); }

// Frees the GPU copy and does nothing for an id that was not uploaded. If the texture is drawn
// again, it is uploaded again.
void dropTexture(uint64_t id) {
    Gpu& g = gpu();
    if (auto it = g.textures.find(id); it != g.textures.end()) {
        glDeleteTextures(1, &it->second);
        g.textures.erase(it);
    }
}

// For a context that is already gone: its names mean nothing any more, so they are dropped without
// GL calls. The next draw builds the programs again and uploads meshes and textures from their CPU
// copies. It also clears `failed`, which allows a new attempt.
void forgetGpuResources() {
    Gpu& g = gpu();
    auto white = g.white;
    g = Gpu{};
    g.white = white;
}

void releaseGpuResources() {
    Gpu& g = gpu();
    // Deleting needs the context that made these objects to be current.
    if (g.ready) {
        for (auto& [id, m] : g.meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [id, t] : g.textures) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &g.dynVao);
        glDeleteBuffers(1, &g.dynVbo);
        glDeleteVertexArrays(1, &g.screenVao);
        glDeleteBuffers(1, &g.screenVbo);
        glDeleteBuffers(1, &g.instanceVbo);
        for (Program& p : g.programs) glDeleteProgram(p.id);
    }
    forgetGpuResources();
}

// ---- the subsystem ----------------------------------------------------------------------------

void Renderer::render() {
    if (!Display::presenting()) return;
    int w = 0, h = 0;
    Display::drawableSize(w, h);
    // The default framebuffer, that is, the window; the scene goes in first and the overlay pass
    // over it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawScene(w, h);
    drawOverlayPass(w, h);
}

namespace {
const SubsystemRegistrar kRenderer("render", 800, []() -> std::unique_ptr<Subsystem> {
    return std::make_unique<Renderer>();
});
}  // namespace

}  // namespace rt::render
