#pragma once
// The battle lobby's screens: switches between the seven panels by their show and hide
// states, checks what the player types, keeps the rooms the service reports, draws the
// room and player lists, and shows the start button to the room master.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "net/network.h"
#include "ui/widgets.h"
#include "anim/animation_controller.h"

namespace game {

class MainMenuNetwork;
class Notice;

// A room of the lobby's list, as last reported: only open, listed rooms are kept.
struct CachedRoom {
  std::string name;
  std::int32_t playerCount = 0;
  std::int32_t maxPlayers = 0;
};

struct MainMenuComponents {
  engine::Ref<MainMenuNetwork> menuNetwork;
  engine::Ref<engine::AnimationController> connectingScreenAnimator;
  engine::Ref<engine::AnimationController> menuScreenAnimator;
  engine::Ref<engine::AnimationController> gameScreenAnimator;
  engine::Ref<engine::AnimationController> creatingScreenAnimator;
  engine::Ref<engine::AnimationController> connectScreenAnimator;
  engine::Ref<engine::AnimationController> roomListScreenAnimator;
  engine::Ref<engine::AnimationController> roomScreenAnimator;
  engine::Ref<engine::InputField> nicknameField;
  engine::Ref<engine::InputField> roomNameCreateField;
  engine::Ref<engine::InputField> roomNameJoinField;
  engine::Ref<engine::InputField> roomScoreToWinField;
  engine::Ref<engine::Toggle> roomVisibleToggle;
  engine::Ref<engine::SceneObject> playersRoomListParent;
  std::string playerGameObject;  // template path of one player entry
  std::vector<engine::Ref<engine::SceneObject>> playersGameObjectsList;
  engine::Ref<engine::SceneObject> startGameBtn;
  engine::Ref<engine::SceneObject> startGameBtn2;
  engine::Ref<engine::SceneObject> roomListParent;
  std::string roomGameObject;  // template path of one room entry
  // By room name, in the order the names were first cached.
  std::vector<CachedRoom> cachedRoomList;
  std::vector<engine::Ref<engine::SceneObject>> roomGameObjectsList;
  // Where a refusal is shown to the player; a lobby without one only logs.
  engine::Ref<Notice> notice;
};

class MainMenuManager : public engine::Behaviour {
 public:
  MainMenuComponents components;

  void created() override;

  void ChangeScreen(engine::Ref<engine::AnimationController> next);
  bool CheckField(engine::Ref<engine::InputField> field, int lenght);
  void GetPlayerList(const std::vector<engine::net::Player>& players);
  void GetRoomListView();
  void UpdateCachedRoomList(const std::vector<engine::net::RoomInfo>& roomList);
  void RoomMasterCheck();
  void OnConnectedToLobby();
  void OnJoinedToRoom(const std::vector<engine::net::Player>& players);

  // Bound to the lobby's buttons.
  void OnClick_Play();
  void OnClick_CreateRoom();
  void OnClick_JoinToRoom();
  void OnClick_LeaveRoom();
  void OnClick_StartGame();
  void OnClick_BrowseRoomsList();
  void OnClick_ChangeScreen(std::string screenName);
  void OnClick_Exit();

  // Tells the player on screen why a press did nothing.
  void Refuse(std::string text);
  // The nickname confirmed last, kept in the preferences across matches and runs.
  static constexpr const char* kNicknameKey = "nickname";

 private:
  REFLECT_FRIEND(MainMenuManager)
  engine::Ref<engine::AnimationController> activeScreen;
};

}  // namespace game
