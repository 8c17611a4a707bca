/*
 * Keeps one active panel and swaps it through ChangeScreen, which hides the old one before it
 * shows the new. The button handlers check typed text here and hand accepted requests to the
 * MainMenuNetwork on the same object, while room and player data come in as arguments. Room
 * reports take two steps: UpdateCachedRoomList merges them into the cache and GetRoomListView
 * redraws the entries from it, so the list on screen changes only after the second call. created()
 * has to run first, since it sets both the network reference and the first active panel.
 */
#include "battle/lobby/MainMenuManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

#include "battle/lobby/MainMenuNetwork.h"
#include "scenes/Notice.h"
#include "battle/lobby/PlayerNetwork.h"
#include "prefs/preferences.h"
#include "world/vocabulary.h"

namespace game {

using namespace engine;

REFLECT_RECORD(CachedRoom) {
  t.field("name", &CachedRoom::name)
      .field("playerCount", &CachedRoom::playerCount)
      .field("maxPlayers", &CachedRoom::maxPlayers);
}

REFLECT_RECORD(MainMenuComponents) {
  t.field("menuNetwork", &MainMenuComponents::menuNetwork)
      .field("connectingScreenAnimator", &MainMenuComponents::connectingScreenAnimator)
      .field("menuScreenAnimator", &MainMenuComponents::menuScreenAnimator)
      .field("gameScreenAnimator", &MainMenuComponents::gameScreenAnimator)
      .field("creatingScreenAnimator", &MainMenuComponents::creatingScreenAnimator)
      .field("connectScreenAnimator", &MainMenuComponents::connectScreenAnimator)
      .field("roomListScreenAnimator", &MainMenuComponents::roomListScreenAnimator)
      .field("roomScreenAnimator", &MainMenuComponents::roomScreenAnimator)
      .field("nicknameField", &MainMenuComponents::nicknameField)
      .field("roomNameCreateField", &MainMenuComponents::roomNameCreateField)
      .field("roomNameJoinField", &MainMenuComponents::roomNameJoinField)
      .field("roomScoreToWinField", &MainMenuComponents::roomScoreToWinField)
      .field("roomVisibleToggle", &MainMenuComponents::roomVisibleToggle)
      .field("playersRoomListParent", &MainMenuComponents::playersRoomListParent)
      .field("playerGameObject", &MainMenuComponents::playerGameObject)
      .field("playersGameObjectsList", &MainMenuComponents::playersGameObjectsList)
      .field("startGameBtn", &MainMenuComponents::startGameBtn)
      .field("startGameBtn2", &MainMenuComponents::startGameBtn2)
      .field("roomListParent", &MainMenuComponents::roomListParent)
      .field("roomGameObject", &MainMenuComponents::roomGameObject)
      .field("cachedRoomList", &MainMenuComponents::cachedRoomList)
      .field("roomGameObjectsList", &MainMenuComponents::roomGameObjectsList)
      .field("notice", &MainMenuComponents::notice);
}

REFLECT(MainMenuManager) {
  t.field("components", &MainMenuManager::components).field("activeScreen", &MainMenuManager::activeScreen);
  t.method("OnClick_Play", &MainMenuManager::OnClick_Play)
      .method("OnClick_CreateRoom", &MainMenuManager::OnClick_CreateRoom)
      .method("OnClick_JoinToRoom", &MainMenuManager::OnClick_JoinToRoom)
      .method("OnClick_LeaveRoom", &MainMenuManager::OnClick_LeaveRoom)
      .method("OnClick_StartGame", &MainMenuManager::OnClick_StartGame)
      .method("OnClick_BrowseRoomsList", &MainMenuManager::OnClick_BrowseRoomsList)
      .method("OnClick_ChangeScreen", &MainMenuManager::OnClick_ChangeScreen)
      .method("OnClick_Exit", &MainMenuManager::OnClick_Exit)
      .method("OnConnectedToLobby", &MainMenuManager::OnConnectedToLobby)
      .method("GetRoomListView", &MainMenuManager::GetRoomListView)
      .method("RoomMasterCheck", &MainMenuManager::RoomMasterCheck)
      .method("Refuse", &MainMenuManager::Refuse);
}

namespace {

// A 32-bit decimal integer with an optional sign and blanks around it; nothing else.
std::optional<std::int32_t> readInt32(const std::string& text) {
  std::size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, blanks alone and a lone sign all end here, so the loop below has at least one
  // character to read.
  if (i == end) return std::nullopt;
  std::int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The limit is one above the largest int32 because the sign is not applied yet: "-2147483648"
    // has to get through as 2147483648. Stopping here also keeps a long run of digits from
    // overflowing the 64-bit value.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Catches the one value the loop lets through too generously: 2147483648 without a minus sign.
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Characters as the player sees them: UTF-8 continuation bytes do not count.
std::size_t characterCount(const std::string& s) {
  // Continuation bytes have the bit pattern 10xxxxxx, so masking with 0xC0 leaves 0x80 for them.
  // "é" is stored as C3 A9 and counts once, by its first byte.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Entries that are already gone are skipped. The list is emptied as well, so the caller can refill
// it from nothing.
void destroyAll(World& world, std::vector<Ref<SceneObject>>& list) {
  for (auto& r : list)
    if (auto* o = r.get()) world.destroy(*o);
  list.clear();
}

}  // namespace

void MainMenuManager::created() {
  components.menuNetwork = get<MainMenuNetwork>();
  components.cachedRoomList.clear();
  // The first ChangeScreen hides whatever is active without a null check, so a panel must be set
  // before any switch.
  activeScreen = components.connectingScreenAnimator;
}

// Both the active panel and the next one must be set, as neither is checked. Switching to the
// panel already shown plays its hide state and then its show state.
void MainMenuManager::ChangeScreen(Ref<AnimationController> next) {
  activeScreen->play(std::string(anim::UI_Menu_Hide));
  activeScreen = next;
  activeScreen->play(std::string(anim::UI_Menu_Show));
}

bool MainMenuManager::CheckField(Ref<InputField> field, int lenght) {
  // A negative length is raised to 0 before the cast; otherwise -1 would become a huge unsigned
  // number and no text would pass.
  return characterCount(field->text) >= static_cast<std::size_t>(std::max(lenght, 0));
}

// Rebuilds the list from scratch on each call, so the argument must hold the full set of players,
// not just the changes.
void MainMenuManager::GetPlayerList(const std::vector<net::Player>& players) {
  destroyAll(world(), components.playersGameObjectsList);
  for (auto& p : players) {
    Ref<SceneObject> entry = world().copy(world().assets().templ(components.playerGameObject),
                                          *components.playersRoomListParent);
    if (!entry) continue;
    if (auto* label = entry->getInChildren<Text>(true)) label->text = p.nickname;
    components.playersGameObjectsList.push_back(entry);
  }
}

// Draws from the cache alone, one entry per cached room, and replaces the entries of the previous
// call.
void MainMenuManager::GetRoomListView() {
  destroyAll(world(), components.roomGameObjectsList);
  for (auto& room : components.cachedRoomList) {
    Ref<SceneObject> entry =
        world().copy(world().assets().templ(components.roomGameObject), *components.roomListParent);
    if (!entry) continue;
    if (auto* label = entry->getInChildren<Text>(true)) label->text = room.name;
    if (auto* button = entry->getInChildren<Button>(true)) {
      // The listener keeps its own copy of the name, because the cached room may be overwritten or
      // erased before the button is pressed. The network is held as a Ref and looked up again at
      // the press, so a press after it has gone does nothing.
      Ref<MainMenuNetwork> network = components.menuNetwork;
      std::string name = room.name;
      button->addListener([network, name] {
        if (auto* n = network.get()) n->JoinToRoom(name);
      });
    }
    components.roomGameObjectsList.push_back(entry);
  }
}

// Treats the report as changes, not as the full list: a cached room the report does not mention
// stays as it was. A known room is overwritten in place and so keeps its position.
void MainMenuManager::UpdateCachedRoomList(const std::vector<net::RoomInfo>& roomList) {
  auto& cache = components.cachedRoomList;
  for (auto& info : roomList) {
    // Searched afresh for each report entry, since push_back and erase below invalidate iterators
    // into the cache.
    auto it = std::find_if(cache.begin(), cache.end(), [&](const CachedRoom& r) { return r.name == info.name; });
    if (info.isOpen && info.isVisible && !info.removedFromList) {
      CachedRoom room{info.name, info.playerCount, info.maxPlayers};
      if (it != cache.end()) *it = room;
      else cache.push_back(room);
    } else if (it != cache.end()) {
      // A room that was closed, hidden or removed leaves the cache; one that was never cached
      // needs nothing.
      cache.erase(it);
    }
  }
}

void MainMenuManager::RoomMasterCheck() {
  auto& network = PlayerNetwork::Instance(world());
  components.startGameBtn->setActive(network->IsMaster());
  // The second button is switched off for everyone, the room master included.
  components.startGameBtn2->setActive(false);
}

void MainMenuManager::OnConnectedToLobby() {
  // A player who confirmed a nickname before (in an earlier match or run) finds it
  // typed in already; Play confirms it.
  auto& field = components.nicknameField;
  // Text already in the field wins over the stored nickname, so coming back to the lobby does not
  // overwrite what was typed.
  if (field->text.empty())
    if (auto kept = world().shared<Preferences>().getString(kNicknameKey)) field->text = *kept;
  ChangeScreen(components.menuScreenAnimator);
}

void MainMenuManager::OnJoinedToRoom(const std::vector<net::Player>& players) {
  ChangeScreen(components.roomScreenAnimator);
  GetPlayerList(players);
}

void MainMenuManager::OnClick_Play() {
  auto& field = components.nicknameField;
  if (!CheckField(field, 3)) {
    // The refusal is written into the field's own placeholder instead of going through Refuse.
    // Returning here leaves the screen, the stored nickname and the network nickname unchanged.
    field->text.clear();
    field->placeholder->text = "Nickname must be more 3";
    return;
  }
  ChangeScreen(components.gameScreenAnimator);
  world().shared<Preferences>().set(kNicknameKey, field->text);
  PlayerNetwork::Instance(world())->Set_NickName(field->text);
}

// The checks run from the name to the score and stop at the first failure, so one press shows one
// refusal. CreateRoom is reached only with a score of at least 1.
void MainMenuManager::OnClick_CreateRoom() {
  if (!CheckField(components.roomNameCreateField, 3)) {
    Refuse("Room name must be more 3");
    return;
  }
  const std::string& scoreText = components.roomScoreToWinField->text;
  // Empty text is caught before parsing, because readInt32 would also return nothing for it and
  // the player would get the whole-number message.
  if (scoreText.empty()) {
    log("Score must be more 0");
    Refuse("Score must be more 0");
    return;
  }
  std::optional<std::int32_t> score = readInt32(scoreText);
  // Text such as "3.5", "abc" or a number beyond int32 ends here, while "0" and "-2" parse and are
  // refused by the next check.
  if (!score) {
    Refuse("Score must be a whole number");
    return;
  }
  if (*score <= 0) {
    log("Score must be more 0");
    Refuse("Score must be more 0");
    return;
  }
  components.menuNetwork->CreateRoom(components.roomNameCreateField->text, components.roomVisibleToggle->isOn,
                                     *score);
}

void MainMenuManager::OnClick_JoinToRoom() { components.menuNetwork->JoinToRoom(components.roomNameJoinField->text); }
void MainMenuManager::OnClick_LeaveRoom() { components.menuNetwork->LeaveRoom(); }
void MainMenuManager::OnClick_StartGame() { components.menuNetwork->StartGame(); }
void MainMenuManager::OnClick_BrowseRoomsList() { ChangeScreen(components.roomListScreenAnimator); }

void MainMenuManager::OnClick_ChangeScreen(std::string screenName) {
  // The table points at the panel references rather than copying them. A name that matches no row
  // leaves the current panel showing.
  const std::pair<const char*, Ref<AnimationController>*> screens[] = {
      {"Connecting", &components.connectingScreenAnimator}, {"Menu", &components.menuScreenAnimator},
      {"Game", &components.gameScreenAnimator},             {"Create", &components.creatingScreenAnimator},
      {"Connect", &components.connectScreenAnimator},       {"RoomList", &components.roomListScreenAnimator},
      {"Room", &components.roomScreenAnimator},
  };
  for (auto& [name, screen] : screens)
    if (screenName == name) {
      ChangeScreen(*screen);
      return;
    }
}

void MainMenuManager::OnClick_Exit() { world().loadScene(scenes::Menu); }

void MainMenuManager::Refuse(std::string text) {
  // Without a notice the text is dropped, which is why the score checks also write their own log
  // line.
  if (auto* n = components.notice.get()) n->Show(std::move(text));
}

}  // namespace game
