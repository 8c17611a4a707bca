#pragma once
// Pointer events for user-interface elements and scene objects.
//
// In frame step 4 the router replays what the pointers did during the frame, each pointer
// (the mouse, every finger) on its own. A press goes to the topmost element under the
// pointer that takes the pointer: screen canvases first (higher sort order first, later
// siblings over earlier ones), then canvases in the scene, then scene objects whose
// collider is under the pointer, seen through the main camera. The event goes to the
// nearest object, from the one hit up through its parents, that has a PointerHandler;
// drags and the release of that pointer go to the object that took its press, and a
// click follows when the release lands on that same object. Other pointers meanwhile go
// to whatever they land on. An object hears one enter when the first pointer comes over
// it and one exit when the last one leaves.
//
// A press that an element of a canvas takes (a button, a stick, a field, a panel that
// catches taps) makes the pointer that control's: Input no longer counts it as a pointer
// on the world (the crossbow's aim and shot), until it lifts.
#include <functional>
#include <vector>

#include "core/component.h"
#include "core/facility.h"
#include "core/math.h"
#include "core/ref.h"
#include "input/input.h"
#include "render/camera.h"

namespace engine {

class Camera;
class World;

struct PointerEvent {
  Vec2 position;       // screen pixels, now
  Vec2 pressPosition;  // where the press began
  Vec2 delta;          // movement since the last event
  // The camera that sees the element: null for a screen canvas; the main camera for
  // canvases and objects in the scene.
  Camera* camera = nullptr;
  Camera* pressCamera = nullptr;  // the camera of the press that began this gesture
  SceneObject* target = nullptr;  // the object that receives the event
};

// Implemented by behaviours that react to the pointer themselves (the battle joystick).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerDown(PointerEvent&) {}
  virtual void onDrag(PointerEvent&) {}
  virtual void onPointerUp(PointerEvent&) {}
  virtual void onPointerEnter(PointerEvent&) {}
  virtual void onPointerExit(PointerEvent&) {}
  virtual void onPointerClick(PointerEvent&) {}
};

// Finds the scene objects under a scene point (physics colliders); the router asks it
// once per pointer action.
using SceneHitTest = std::function<std::vector<SceneObject*>(World&, Vec2 scenePoint)>;

class PointerRouter : public Facility {
 public:
  int order() const override { return 0; }
  void pointerEvents(World& world) override;
  void sceneLoadStarted(World&) override;

  // Without one, the router asks the world's Physics2D (when it has one) for the
  // colliders under the point.
  void setSceneHitTest(SceneHitTest test) { hitTest_ = std::move(test); }

  // The object that takes the pointer at a screen point (null if none), and the camera
  // that sees it.
  SceneObject* hit(World& world, Vec2 screen, Camera** camera = nullptr);
  // The object a press at a screen point goes to (the handler of what is hit), or null:
  // what the pointer would reach, asked between frames (the page asks it in a touch).
  SceneObject* target(World& world, Vec2 screen, Camera** camera = nullptr);

  // What the latest press went to (null: nothing), and what the latest pointer to move is
  // over.
  SceneObject* pressed() const;
  SceneObject* hovered() const;
  // Whether any pointer is pressing o now.
  bool isPressing(const SceneObject* o) const;

 private:
  // What one pointer is doing.
  struct Track {
    PointerId id;
    Ref<SceneObject> pressed, hovered;
    Ref<Camera> pressCamera, hoverCamera;
    Vec2 pressPosition, lastPosition;
    bool down = false;
  };
  Track& track(PointerId id);
  void press(World& w, Track& t, Vec2 p);
  void move(World& w, Track& t, Vec2 p);
  void release(World& w, Track& t, Vec2 p);
  void hover(World& w, Track& t, SceneObject* target, Camera* cam, Vec2 p);
  SceneObject* hitAt(World& w, Vec2 screen, Camera** camera, bool* onCanvas);
  int hoverCount(const SceneObject* o) const;
  SceneHitTest hitTest_;
  std::vector<Track> tracks_;
  Ref<SceneObject> lastPressed_;
  PointerId lastMoved_{};
};

// installPointerInput(world), which sets up input and this routing together, is declared
// in input/input.h.

// Calls fn on every PointerHandler of an object (in component order), each under the
// frame's error rule.
void forEachPointerHandler(SceneObject& o, const std::function<void(PointerHandler&)>& fn);

}  // namespace engine
