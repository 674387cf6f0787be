/*
 * Places a marker on the radar disc for each registered object, measured from the player's
 * position and heading. Radar publishes itself as instance in awake; a RadarableObject looks it up
 * in start, creates its marker under the disc image and registers. From then on Radar::update
 * computes each position through MarkerPosition and hands it back to the object, which moves its
 * own marker. Objects unregister on destruction or through DestroyRadarableObject, which
 * EnemyRadarableObject binds to its enemy's DiedEvent.
 */
#include "game/ui/radar.h"

#include "game/combat/enemy_behaviour.h"
#include "game/player/player_behaviour.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Kestrune::Callback;
using Kestrune::Events;

// Radar names this struct as a friend, which lets the registration reach its private state.
struct RadarFields {
    static void describe(rt::ComponentBuilder<Radar>& t) {
        describeCanvasElement(t);
        t.field("radarImg", &Radar::radarImg)
            .field("radarRadius", &Radar::radarRadius)
            .stateField("_radarableObjects", &Radar::_radarableObjects)
            .stateField("player", &Radar::player)
            .stateField("_radarImageHalfHeight", &Radar::_radarImageHalfHeight)
            .method("UpdateRadarableObjectsPositions", &Radar::UpdateRadarableObjectsPositions);
    }
};
RT_COMPONENT(Radar) { RadarFields::describe(t); }

// One template registers both the base and the enemy component. A pointer to a RadarableObject
// member has the base class in its type, so each is cast to a member pointer of T, the form used
// for the component being built.
struct RadarableFields {
    template <class T> static void describe(rt::ComponentBuilder<T>& t) {
        using R = RadarableObject;
        t.field("RadarableImagePrefab", static_cast<rt::Ref<rt::GameObject> T::*>(&R::RadarableImagePrefab))
            .stateField("_radar", static_cast<rt::Ref<Radar> T::*>(&R::_radar))
            .stateField("_radarableImgObject", static_cast<rt::Ref<rt::GameObject> T::*>(&R::_radarableImgObject))
            .stateField("_createdRectTransform",
                        static_cast<rt::Ref<rt::ui::RectTransform> T::*>(&R::_createdRectTransform))
            .stateField("ImageHalfHeight", static_cast<float T::*>(&R::ImageHalfHeight))
            .method("DestroyRadarableObject", static_cast<void (T::*)()>(&RadarableObject::DestroyRadarableObject));
    }
};
RT_COMPONENT(RadarableObject) { RadarableFields::describe(t); }
RT_COMPONENT(EnemyRadarableObject) { RadarableFields::describe(t); }

// ---- radar --------------------------------------------------------------------------------------

void Radar::Subscribe() {
    on(Events::SceneLoaded, &Radar::Show);
    on(Events::GamePaused, &Radar::Hide);
    on(Events::GameResumed, &Radar::Show);
    on(Events::PlayerDied, &Radar::Hide);
}

// The instance has to be set in awake, because objects read it in start. The half height is
// measured once, so a later resize of the disc is not picked up.
void Radar::awake() {
    instance = this;
    if (rt::ui::Image* disc = radarImg.get())
        if (rt::ui::RectTransform* r = disc->rectTransform()) _radarImageHalfHeight = r->size().y * 0.5f;
}

void Radar::start() {
    if (PlayerBehaviour* p = PlayerBehaviour::instance.get()) player = &p->transform();
}

void Radar::onDestroy() {
    // Only the current radar clears the reference; one that has already been replaced must leave
    // its successor in place.
    if (instance.get() == this) instance.reset();
}

void Radar::AddRadarableObject(RadarableObject* obj) { _radarableObjects.emplace_back(obj); }

void Radar::RemoveRadarableObject(RadarableObject* obj) {
    // An object that is not in the list is ignored, so removal is harmless for one that never
    // registered.
    auto it = std::find(_radarableObjects.begin(), _radarableObjects.end(), rt::Ref<RadarableObject>(obj));
    if (it != _radarableObjects.end()) _radarableObjects.erase(it);
}

rt::Vector3 Radar::MarkerPosition(const rt::Vector3& p, float yaw, const rt::Vector3& o, float range, float discHalf,
                                  float markerHalf) {
    const float d = rt::math::distance(p, o);
    const float rMax = discHalf - markerHalf;
    // The rim radius leaves room for the marker's own half height. With a range of 50, a disc half
    // of 100 and a marker half of 10, rMax is 90: an object 25 away sits at 45, and one 80 away is
    // held at 90.
    const float r = d > range ? rMax : d * rMax / range;
    const float a = std::atan2(o.x - p.x, o.z - p.z) * 180.0f / std::numbers::pi_v<float>;
    // The offset of 270 and the minus on x turn a compass bearing into disc axes. At yaw 0, a
    // bearing of 0 gives theta -270 and the point (0, r), straight up; a bearing of 90 gives -180
    // and (r, 0), to the right. Subtracting yaw makes the disc turn with the player.
    const float theta = (a - 270.0f - yaw) * std::numbers::pi_v<float> / 180.0f;
    return {-r * std::cos(theta), r * std::sin(theta), o.z - p.z};
}

void Radar::UpdateRadarableObjectsPositions() {
    // Looks for the player again on each update until one exists, for a player that appears after
    // the radar has started.
    if (!player) start();
    rt::Transform* p = player.get();
    if (!p) return;
    const rt::Vector3 pp = p->position();
    const float yaw = p->eulerAngles().y;
    for (const auto& ref : _radarableObjects) {
        RadarableObject* obj = ref.get();
        if (!obj) continue;
        obj->SetRectLocalPosition(MarkerPosition(pp, yaw, obj->transform().position(), radarRadius,
                                                 _radarImageHalfHeight, obj->GetImageHalfHeight()));
    }
}

void Radar::update() { UpdateRadarableObjectsPositions(); }

// ---- radarable objects --------------------------------------------------------------------------

void RadarableObject::OnValidate() {
    rt::GameObject* prefab = RadarableImagePrefab.get();
    if (prefab && !prefab->getComponent<rt::ui::Image>()) {
        rt::log::error("RadarableObject: RadarableImagePrefab has to have Image Component.");
        RadarableImagePrefab.reset();
    }
}

// The check runs before start, so a rejected prefab is already empty when
// InitializeRadarableObject tests it, and no marker is made.
void RadarableObject::awake() { OnValidate(); }

void RadarableObject::start() { InitializeRadarableObject(); }

void RadarableObject::InitializeRadarableObject() {
    _radar = Radar::GetInstance();
    Radar* radar = _radar.get();
    rt::GameObject* prefab = RadarableImagePrefab.get();
    // Scenes without a level canvas (test ranges, tools) place enemies too: no radar, no marker.
    if (!radar || !prefab || !radar->GetRadarImage()) return;
    rt::GameObject* marker = rt::instantiate(*prefab);
    // Kept where it is in the world, so under a scaled canvas its local scale comes out as 1/s:
    // hence the reset.
    marker->transform().setParent(&radar->GetRadarImage()->transform(), true);
    marker->transform().setLocalScale(rt::Vector3(1.0f));
    _radarableImgObject = marker;
    _createdRectTransform = marker->getComponent<rt::ui::RectTransform>();
    // The size comes from the prefab, so reparenting the marker cannot affect it.
    if (auto* r = prefab->getComponent<rt::ui::RectTransform>()) ImageHalfHeight = r->size().y * 0.5f;
    // Registering comes last, once the marker and its half height are ready for the radar to use.
    radar->AddRadarableObject(this);
}

void RadarableObject::DestroyRadarableObject() {
    if (rt::GameObject* marker = _radarableImgObject.get()) {
        // Destruction waits for the end of the frame; the marker must not be drawn once more.
        marker->setActive(false);
        rt::destroy(marker);
    }
    // Clearing both references makes a second call do nothing, and onDestroy then finds no radar
    // to leave. The radar is reset only after the removal, which needs it.
    _radarableImgObject.reset();
    if (Radar* radar = _radar.get()) radar->RemoveRadarableObject(this);
    _radar.reset();
}

void RadarableObject::SetRectLocalPosition(const rt::Vector3& position) {
    if (rt::ui::RectTransform* r = _createdRectTransform.get()) r->transform().setLocalPosition(position);
}

void RadarableObject::onDestroy() {
    if (Radar* radar = _radar.get()) radar->RemoveRadarableObject(this);
}

void EnemyRadarableObject::awake() {
    // The base awake must still run, since it validates the prefab. The subscription is made only
    // when an EnemyBehaviour sits on the same object.
    RadarableObject::awake();
    if (auto* enemy = getComponent<EnemyBehaviour>())
        subscriptions.add(enemy->DiedEvent, Callback::bind(this, &EnemyRadarableObject::DestroyRadarableObject));
}
