#pragma once
// The names through which the game's behaviours recognise each other: tags, animation
// parameters, scene numbers and scene names. Tags compare by exact, case-sensitive
// equality; only "we4" is ever written by code.
#include <string_view>

namespace game {

namespace tags {
inline constexpr std::string_view Player = "Player";
inline constexpr std::string_view Weapon = "Weapon";
inline constexpr std::string_view Weapon3 = "Weapon3";
inline constexpr std::string_view Weapon4 = "Weapon4";
inline constexpr std::string_view Weapon5 = "Weapon5";
inline constexpr std::string_view we1 = "we1";
inline constexpr std::string_view we2 = "we2";
inline constexpr std::string_view we3 = "we3";
inline constexpr std::string_view we4 = "we4";
inline constexpr std::string_view we5 = "we5";
inline constexpr std::string_view we44 = "we44";
inline constexpr std::string_view sword = "sword";
inline constexpr std::string_view sword2 = "sword2";
inline constexpr std::string_view danger = "danger";
inline constexpr std::string_view danger2 = "danger2";
inline constexpr std::string_view mob = "mob";
inline constexpr std::string_view help = "help";
inline constexpr std::string_view arrow = "arrow";
inline constexpr std::string_view arrow3 = "arrow3";
inline constexpr std::string_view Dark = "Dark";
inline constexpr std::string_view Dark2 = "Dark2";
inline constexpr std::string_view Dark3 = "Dark3";
inline constexpr std::string_view daje = "daje";
inline constexpr std::string_view water = "water";
inline constexpr std::string_view ladder = "ladder";
inline constexpr std::string_view cool = "cool";
inline constexpr std::string_view box = "box";
inline constexpr std::string_view build = "build";
inline constexpr std::string_view door = "door";
inline constexpr std::string_view door2 = "door2";
}  // namespace tags

namespace anim {
inline constexpr std::string_view Anim = "Anim";          // integer
inline constexpr std::string_view Attack = "Attack";      // trigger
inline constexpr std::string_view isMove = "isMove";      // bool
inline constexpr std::string_view startOpen = "startOpen";  // bool
inline constexpr std::string_view boxOpen = "boxOpen";    // bool
inline constexpr std::string_view open = "open";          // bool
inline constexpr std::string_view UI_Menu_Show = "UI_Menu_Show";  // lobby screen states
inline constexpr std::string_view UI_Menu_Hide = "UI_Menu_Hide";
}  // namespace anim

namespace scenes {
// Numbers of the scene list.
inline constexpr int Menu = 0;
inline constexpr int Lobby = 1;
inline constexpr int LevelOne = 2;
inline constexpr int LevelTwo = 3;
// Loaded by name.
inline constexpr std::string_view GameScene = "GameScene";
inline constexpr std::string_view GameScene2 = "GameScene2";
inline constexpr std::string_view Gameplay = "Gameplay";
}  // namespace scenes

// A shared flag (a 32-bit float holding 0 or 1) counts as set at 1 or above.
inline bool flagSet(float f) { return f >= 1.0f; }

}  // namespace game
