#pragma once
// The user-interface toolkit in one include.
#include "input/input.h"
#include "render/camera.h"
#include "render/screen.h"
#include "render/sprite_drawer.h"
#include "ui/binding.h"
#include "ui/canvas.h"
#include "ui/joystick.h"
#include "ui/pointer.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"
