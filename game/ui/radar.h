#pragma once
// The heading-up radar: a disc with a marker for every registered object (each living enemy)
// around the player. Ahead of the player is up, its right is right; objects beyond the range sit
// on the rim in their direction. Objects register themselves before their first frame and leave
// when they die.

#include "game/ui/canvas_element.h"

#include <vector>

namespace rt::ui {
class Image;
class RectTransform;
}  // namespace rt::ui

class RadarableObject;

class Radar : public CanvasElement {
public:
    rt::Ref<rt::ui::Image> radarImg;
    float radarRadius = 50;

    static inline rt::Ref<Radar> instance;
    static Radar* GetInstance() { return instance.get(); }
    rt::ui::Image* GetRadarImage() const { return radarImg.get(); }

    void AddRadarableObject(RadarableObject* obj);
    void RemoveRadarableObject(RadarableObject* obj);
    const std::vector<rt::Ref<RadarableObject>>& RadarableObjects() const { return _radarableObjects; }

    // Where a marker sits on the disc (its local space, the centre at the origin) for an object
    // at `object` seen by a player at `player` heading `yaw` degrees. The distance counts height;
    // the bearing does not.
    static rt::Vector3 MarkerPosition(const rt::Vector3& player, float yaw, const rt::Vector3& object, float radarRadius,
                                      float discHalfHeight, float markerHalfHeight);
    void UpdateRadarableObjectsPositions();

    void Subscribe() override;
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    friend struct RadarFields;
    std::vector<rt::Ref<RadarableObject>> _radarableObjects;
    rt::Ref<rt::Transform> player;
    float _radarImageHalfHeight = 0;
};

class RadarableObject : public rt::Component {
public:
    rt::Ref<rt::GameObject> RadarableImagePrefab;

    float GetImageHalfHeight() const { return ImageHalfHeight; }
    rt::GameObject* Marker() const { return _radarableImgObject.get(); }

    void InitializeRadarableObject();
    void DestroyRadarableObject();
    void SetRectLocalPosition(const rt::Vector3& position);
    // A marker template without a UI image is cleared, with a log line.
    void OnValidate();

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    friend struct RadarableFields;
    rt::Ref<Radar> _radar;
    rt::Ref<rt::GameObject> _radarableImgObject;
    rt::Ref<rt::ui::RectTransform> _createdRectTransform;
    float ImageHalfHeight = 0;
};

// An enemy's marker: it goes when the enemy on the same object dies.
class EnemyRadarableObject : public RadarableObject {
public:
    void awake() override;

private:
    Kestrune::EventSubscriptions subscriptions{this};
};
