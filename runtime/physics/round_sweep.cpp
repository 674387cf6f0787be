// Round sweeps as a ray against a rounded parallelogram. With the moving core segment A and the
// other core segment B, the moving shape touches the other when the motion t·d comes within the
// radius sum R of the set {b - a} (a parallelogram spanned by the two segments). Its surface
// grown by R is made of the parallelogram's two faces lifted by R and four capsules around its
// edges, so the first contact is the earliest of those pieces. Worked in double, relative to one
// end of B, so that grazing paths and thin parallelograms keep their digits far from the origin.

#include "runtime/physics/round_sweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace rt::physics {

namespace {

using glm::dvec3;

// Below this core distance at the start the direction between the cores is noise.
constexpr double kCoresCross = 1e-5;
// Edges shorter than this are points; parallelograms thinner than this (as a sine of the angle
// between the segments) are covered by their edge capsules alone.
constexpr double kTinyLength2 = 1e-18;
constexpr double kParallelSine2 = 1e-12;

// The parameters s on p + s·u and t on q + t·v, both in 0..1, of the closest points of the two
// segments. Parallel segments have many closest pairs; one of them is given.
void closestOnSegments(const dvec3& p, const dvec3& u, const dvec3& q, const dvec3& v, double& s,
                       double& t) {
    const dvec3 r = p - q;
    const double uu = glm::dot(u, u), vv = glm::dot(v, v), vr = glm::dot(v, r);
    if (uu <= kTinyLength2 && vv <= kTinyLength2) {
        s = t = 0.0;
        return;
    }
    if (uu <= kTinyLength2) {
        s = 0.0;
        t = std::clamp(vr / vv, 0.0, 1.0);
        return;
    }
    const double ur = glm::dot(u, r);
    if (vv <= kTinyLength2) {
        t = 0.0;
        s = std::clamp(-ur / uu, 0.0, 1.0);
        return;
    }
    const double uv = glm::dot(u, v), denom = uu * vv - uv * uv;
    s = denom > kParallelSine2 * uu * vv ? std::clamp((uv * vr - ur * vv) / denom, 0.0, 1.0) : 0.0;
    t = (uv * s + vr) / vv;
    if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-ur / uu, 0.0, 1.0);
    } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((uv - ur) / uu, 0.0, 1.0);
    }
}

// The ray t·d from the origin, which lies outside every piece, entering a sphere.
void raySphere(const dvec3& d, const dvec3& centre, double r, double& best) {
    const dvec3 w = -centre;
    const double a = glm::dot(d, d), b = glm::dot(w, d), c = glm::dot(w, w) - r * r;
    if (c <= 0.0 || b >= 0.0) return;
    const double disc = b * b - a * c;
    if (disc < 0.0) return;
    const double t = (-b - std::sqrt(disc)) / a;
    if (t < best) best = std::max(t, 0.0);
}

// The ray entering the round side of the capsule around p..p+e (its ends are spheres of their own).
void raySide(const dvec3& d, const dvec3& p, const dvec3& e, double r, double& best) {
    const double ee = glm::dot(e, e);
    if (ee <= kTinyLength2) return;
    const dvec3 w = -p;
    const dvec3 dp = d - e * (glm::dot(d, e) / ee);
    const dvec3 wp = w - e * (glm::dot(w, e) / ee);
    const double a = glm::dot(dp, dp), b = glm::dot(wp, dp), c = glm::dot(wp, wp) - r * r;
    if (a <= kTinyLength2 || c <= 0.0 || b >= 0.0) return;
    const double disc = b * b - a * c;
    if (disc < 0.0) return;
    const double t = (-b - std::sqrt(disc)) / a;
    if (t >= best) return;
    const double along = glm::dot(w + d * t, e) / ee;
    if (along >= 0.0 && along <= 1.0) best = std::max(t, 0.0);
}

// The ray entering the face of the parallelogram c + s·eb + u·ea lifted by r towards the origin.
void rayFace(const dvec3& d, const dvec3& c, const dvec3& eb, const dvec3& ea, double r, double& best) {
    const dvec3 m = glm::cross(eb, ea);
    const double mm = glm::dot(m, m);
    if (mm <= kParallelSine2 * glm::dot(ea, ea) * glm::dot(eb, eb) || mm <= 0.0) return;
    const dvec3 up = m / std::sqrt(mm);
    const double height = -glm::dot(up, c);  // of the origin over the plane
    const double rate = glm::dot(up, d);
    if (std::abs(height) <= r || height * rate >= 0.0) return;
    const double lift = height > 0.0 ? r : -r;
    const double t = (lift - height) / rate;
    if (t >= best) return;
    const dvec3 q = d * t - up * lift - c;
    const double s = glm::dot(glm::cross(q, ea), m) / mm;
    const double u = glm::dot(glm::cross(eb, q), m) / mm;
    if (s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0) best = std::max(t, 0.0);
}

// The two shapes in the frame of the other's first end, where the numbers stay small.
struct Pair {
    dvec3 origin, a0, ea, eb, d;
    double reach;  // the radius sum

    Pair(const RoundShape& moving, glm::vec3 motion, const RoundShape& other)
        : origin(other.a), a0(dvec3(moving.a) - origin), ea(dvec3(moving.b) - dvec3(moving.a)),
          eb(dvec3(other.b) - origin), d(motion), reach(double(moving.radius) + double(other.radius)) {}

    // The cores' closest points after a share t of the motion: the direction from B's to A's,
    // their distance and the point on B.
    struct Contact {
        dvec3 normal{0.0};
        double core = 0.0;
        dvec3 onB{0.0};
    };
    Contact contactAt(double t) const {
        double s, u;
        const dvec3 a = a0 + d * t;
        closestOnSegments(a, ea, dvec3(0.0), eb, s, u);
        Contact k;
        k.onB = eb * u;
        const dvec3 gap = a + ea * s - k.onB;
        k.core = glm::length(gap);
        if (k.core > 0.0) k.normal = gap / k.core;
        return k;
    }

    // The share of the motion at which the cores first come within `r` of each other, from a
    // start farther apart; infinite when they never do. The parallelogram {b - a} has corner c
    // and is spanned by eb (along B) and -ea (back along A).
    double firstWithin(double r) const {
        const dvec3 c = -a0, back = -ea;
        double first = std::numeric_limits<double>::infinity();
        for (const dvec3& corner : {c, c + eb, c + back, c + eb + back}) raySphere(d, corner, r, first);
        raySide(d, c, eb, r, first);
        raySide(d, c + back, eb, r, first);
        raySide(d, c, back, r, first);
        raySide(d, c + eb, back, r, first);
        rayFace(d, c, eb, back, r, first);
        return first;
    }
};

}  // namespace

RoundSweep sweepRound(const RoundShape& moving, glm::vec3 motion, const RoundShape& other) {
    RoundSweep out;
    if (glm::dot(motion, motion) <= 0.0f) return out;
    const Pair pair(moving, motion, other);
    auto hit = [&](double t, const Pair::Contact& k) {
        out.outcome = RoundSweep::Outcome::Hit;
        out.fraction = static_cast<float>(t);
        out.normal = glm::vec3(k.normal);
        out.point = glm::vec3(pair.origin + k.onB + k.normal * double(other.radius));
        return out;
    };

    const Pair::Contact start = pair.contactAt(0.0);
    if (start.core - pair.reach <= double(kRoundSweepTouching)) {
        if (start.core < kCoresCross) {
            out.outcome = RoundSweep::Outcome::CoresCross;
            return out;
        }
        // Moving along or away from the contact meets nothing; moving in stops at once.
        if (-glm::dot(pair.d, start.normal) <= double(FLT_EPSILON)) return out;
        return hit(0.0, start);
    }
    const double t = pair.firstWithin(pair.reach);
    if (!(t <= 1.0)) return out;
    const Pair::Contact k = pair.contactAt(t);
    if (k.core <= 0.0) return out;
    return hit(t, k);
}

bool roundSweepSurelyMisses(const RoundShape& moving, glm::vec3 motion, const RoundShape& other,
                            float slack) {
    if (glm::dot(motion, motion) <= 0.0f) return true;
    const Pair pair(moving, motion, other);
    const double touch = pair.reach + double(kRoundSweepTouching);
    const Pair::Contact start = pair.contactAt(0.0);
    if (start.core - touch <= double(slack)) {
        // Touching, or nearly: only a motion plainly away from the contact surely meets nothing.
        return start.core >= kCoresCross &&
               glm::dot(pair.d, start.normal) >= double(slack) * glm::length(pair.d);
    }
    return !(pair.firstWithin(touch + double(slack)) <= 1.0);
}

}  // namespace rt::physics
