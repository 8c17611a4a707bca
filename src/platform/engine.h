#pragma once
// Everything a behaviour of the game needs from the engine layer.
#include "assets/assets.h"
#include "assets/scene_data.h"
#include "core/component.h"
#include "core/log.h"
#include "core/math.h"
#include "core/random.h"
#include "core/ref.h"
#include "core/routine.h"
#include "core/scene_object.h"
#include "core/time.h"
#include "core/world.h"
#include "reflect/reflect.h"
