#pragma once
// The engine facilities that the adventure's hero, weapons and creatures use, in one
// place: physics bodies, colliders and rays; animation; sound; sprites and the camera;
// input; screen images and the on-screen joystick.
#include "engine.h"
#include "anim/animation_controller.h"
#include "audio/sound_source.h"
#include "input/input.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/sprite_drawer.h"
#include "ui/joystick.h"
#include "ui/widgets.h"
#include "world/vocabulary.h"

namespace game {

// Sets the controller's integer "Anim"; a controller's many sets in one frame end in
// the last. Taken by reference so that a missing controller is reported by its field.
inline void setAnim(engine::Ref<engine::AnimationController>& animator, int code) {
  animator->setInteger(std::string(anim::Anim), code);
}

}  // namespace game
