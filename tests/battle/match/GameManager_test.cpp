/*
 * Checks the match rules in a single world: countdown, round scoring, the end of the match, pause
 * and the Escape question. Tests call the manager, the screens or the RPC methods directly, then
 * read back the flags, the scores and the labels and screens a player would see. Time moves only
 * through runFrame, mostly in quarter seconds, which a float holds exactly, so countdown frames
 * can be counted without rounding error.
 */
#include "battle/match/GameManager.h"

#include <gtest/gtest.h>

#include "battle/support/match_scene.h"
#include "input/input.h"

using namespace battle_test;
using game::Winner;

namespace {

struct GameManagerTest : ::testing::Test {
  // The world is declared before the view because the view is built from it.
  engine::World w;
  MatchView m{w};
  void SetUp() override {
    load(w, matchScene(2));
    // This frame's 0.25 seconds is also what a StartGame called straight after takes off at once:
    // 3 - 0.25 = 2.75.
    w.runFrame(0.25f);
  }
  // Runs frames until the match is running; returns how many it took.
  int framesUntilRunning(float dt, int limit = 100) {
    // Counts from 1, so the result includes the frame on which isGame turned true; -1 means the
    // limit ran out. A match already running still costs one frame and gives 1.
    for (int i = 1; i <= limit; ++i) {
      w.runFrame(dt);
      if (m.gm().isGame) return i;
    }
    return -1;
  }
};

TEST_F(GameManagerTest, CountdownRunsThreeSecondsThenStartsTheMatch) {
  m.gm().StartGame();
  // The first decrease happens at once, with the frame's own time: 2.75 shows "2".
  EXPECT_EQ(m.label("Loaded"), "2");
  EXPECT_FALSE(m.gm().isGame);
  EXPECT_TRUE(m.shown("Loaded"));
  // Eleven more quarter-second frames reach 0; the twelfth resumes and starts.
  for (int i = 0; i < 11; ++i) w.runFrame(0.25f);
  EXPECT_EQ(m.label("Loaded"), "0");
  // Reaching 0 is not yet the start: the match begins one frame later, so the label shows "0" for
  // a whole frame.
  EXPECT_FALSE(m.gm().isGame);
  EXPECT_EQ(framesUntilRunning(0.25f), 1);
  EXPECT_EQ(m.label("Game"), "0 | 0");
  EXPECT_FALSE(m.shown("Loaded"));
  EXPECT_TRUE(m.shown("Game"));
  EXPECT_FALSE(m.shown("End"));
}

TEST_F(GameManagerTest, ASecondStartCallDoesNotRestartTheCountdown) {
  m.gm().StartGame();
  for (int i = 0; i < 6; ++i) w.runFrame(0.25f);
  m.gm().StartGame();
  // One routine means the second call did not add a countdown beside the first.
  EXPECT_EQ(w.runningRoutines(), 1u);
  // 2.75 less six quarters leaves 1.25: five frames reach 0 and the sixth starts the match. A
  // restarted countdown would need twelve.
  EXPECT_EQ(framesUntilRunning(0.25f), 6);
}

TEST_F(GameManagerTest, CountdownWithOneLongFrameStartsOnTheNextFrame) {
  // The long frame must come before StartGame, which takes that frame's time off at once: 3 - 3.5
  // = -0.5, shown as "0".
  w.runFrame(3.5f);
  m.gm().StartGame();
  EXPECT_EQ(m.label("Loaded"), "0");
  EXPECT_FALSE(m.gm().isGame);
  EXPECT_EQ(framesUntilRunning(0.016f), 1);
}

TEST_F(GameManagerTest, RoundGoesToTheSurvivor) {
  struct Case {
    int died;
    // The id is the fighter that died, so the point goes to the other one. Ids 5 and -1 belong to
    // neither player and score nothing.
    int first, second;
  } cases[] = {{1, 1, 0}, {0, 0, 1}, {5, 0, 0}, {-1, 0, 0}};
  for (auto c : cases) {
    auto& comp = m.gm().components;
    // Cleared for each case so points don't add up across cases and end the match.
    comp.firstPlayerScore = comp.secondPlayerScore = 0;
    m.gm().OnRound_End(c.died);
    EXPECT_EQ(comp.firstPlayerScore, c.first) << "died " << c.died;
    EXPECT_EQ(comp.secondPlayerScore, c.second) << "died " << c.died;
    // The label is redrawn for unknown ids too: the case before id 5 left "0 | 1", and here it
    // must read "0 | 0".
    EXPECT_EQ(m.label("Game"), std::to_string(c.first) + " | " + std::to_string(c.second));
    EXPECT_FALSE(m.shown("End"));
  }
}

TEST_F(GameManagerTest, ScoreTextAndScoreById) {
  auto& comp = m.gm().components;
  comp.firstPlayerScore = 2;
  comp.secondPlayerScore = 1;
  EXPECT_EQ(m.gm().GetScore(), "2 | 1");
  EXPECT_EQ(m.gm().GetScore(0), 2);
  EXPECT_EQ(m.gm().GetScore(1), 1);
  // Any id but 0 tried here reads the second player's score, whereas OnRound_End ignores 5.
  EXPECT_EQ(m.gm().GetScore(5), 1);
}

TEST_F(GameManagerTest, LastRoundEndsTheMatchWithTheWinner) {
  struct Case {
    int died;
    const char* winner;
  } cases[] = {{1, "P1 Win!"}, {0, "P2 Win!"}};
  for (auto c : cases) {
    // A fresh world for each case, since an ended match keeps its first winner.
    engine::World w2;
    MatchView v{w2};
    load(w2, matchScene(1));
    w2.runFrame(0.25f);
    // Set by hand to skip the countdown; with matchScene(1) a single round decides the match.
    v.gm().isGame = true;
    v.gm().OnRound_End(c.died);
    EXPECT_FALSE(v.gm().isGame) << c.winner;
    EXPECT_TRUE(v.shown("End")) << c.winner;
    EXPECT_FALSE(v.shown("Game")) << c.winner;
    EXPECT_EQ(v.label("End"), c.winner);
  }
}

TEST_F(GameManagerTest, GameEndWhileNoScoreReachedDoesNothing) {
  m.gm().isGame = true;
  // The score is still 0 | 0, so the call finds no winner and the match goes on.
  m.net().RPC_Game_End();
  EXPECT_TRUE(m.gm().isGame);
  EXPECT_FALSE(m.shown("End"));
}

TEST_F(GameManagerTest, LeaveDuringCountdownShowsEndAndCountdownStillCompletes) {
  m.gm().StartGame();
  w.runFrame(0.25f);
  m.net().RPC_Disconnect();
  EXPECT_TRUE(m.shown("End"));
  EXPECT_EQ(m.label("End"), "Enemy leave, you win!");
  EXPECT_TRUE(m.shown("Loaded"));
  // The countdown isn't cancelled by the other player leaving: isGame still turns true, and the
  // end screen stays up over it.
  EXPECT_GT(framesUntilRunning(0.25f), 0);
  EXPECT_TRUE(m.shown("End"));
}

TEST_F(GameManagerTest, PauseTogglesItsScreen) {
  m.gm().Pause();
  EXPECT_TRUE(m.gm().isPause);
  EXPECT_TRUE(m.shown("Pause"));
  m.gm().Pause();
  EXPECT_FALSE(m.gm().isPause);
  EXPECT_FALSE(m.shown("Pause"));
}

TEST_F(GameManagerTest, SecondManagerDestroysItsOwnObject) {
  auto& first = m.gm();
  auto& dup = w.createObject("Duplicate");
  dup.add<game::GameManager>();
  // The duplicate is gone after this frame, while the instance still points to the first manager.
  w.runFrame(0.25f);
  EXPECT_EQ(&m.gm(), &first);
  EXPECT_EQ(w.find("Duplicate"), nullptr);
}

TEST_F(GameManagerTest, MobileControlsShowOnTheFirstFrame) { EXPECT_TRUE(m.shown("Mobile")); }

TEST_F(GameManagerTest, TimerLabelTruncatesTowardZero) {
  struct Case {
    float value;
    const char* shown;
  } cases[] = {{2.98f, "2"}, {0.4f, "0"}, {-0.7f, "0"}, {3.0f, "3"}, {-1.5f, "-1"}, {1e12f, "2147483647"}};
  for (auto c : cases) {
    m.ui().DrawTimer(c.value);
    EXPECT_EQ(m.label("Loaded"), c.shown) << c.value;
  }
}

TEST_F(GameManagerTest, EndScreenWithAnUnknownOutcomeKeepsTheLabel) {
  // No winner has the value 7: the screens still switch, but the label keeps the text it had.
  m.ui().EndGame(static_cast<Winner>(7));
  EXPECT_EQ(m.label("End"), "winner");
  EXPECT_TRUE(m.shown("End"));
  EXPECT_FALSE(m.shown("Game"));
}

// Escape is also the phone's back gesture: while the match runs it asks before leaving,
// a second one closes the question, and it does nothing before the match; after the end
// it asks nothing either (it leaves, as LeaveTheEndScreen shows).
TEST_F(GameManagerTest, EscapeAsksBeforeLeavingOnlyWhileTheMatchRuns) {
  auto& question = w.createObject("Question");
  question.setActive(false);
  // The question is handed to the screens by hand, starting hidden, so its active flag alone tells
  // whether it is open.
  m.ui().leaveQuestion = &question;
  auto& in = engine::input(w);
  in.keyPress(engine::Key::Escape);
  // A key press takes effect only once a frame has run, so each press is followed by one.
  w.runFrame(0.25f);
  EXPECT_FALSE(question.activeSelf()) << "before the match";
  m.gm().StartGame();
  framesUntilRunning(0.25f);
  in.keyPress(engine::Key::Escape);
  w.runFrame(0.25f);
  EXPECT_TRUE(question.activeSelf());
  EXPECT_FALSE(m.gm().isPause) << "no pause from the back gesture";
  EXPECT_TRUE(m.gm().isGame) << "asking leaves nothing yet";
  in.keyPress(engine::Key::Escape);
  w.runFrame(0.25f);
  EXPECT_FALSE(question.activeSelf()) << "a second back gesture stays";
  m.ui().AskLeave();
  m.ui().OnClick_Stay();
  EXPECT_FALSE(question.activeSelf());
  EXPECT_TRUE(m.gm().isGame);
  m.gm().EndGame(Winner::FirstPlayer);
  in.keyPress(engine::Key::Escape);
  w.runFrame(0.25f);
  EXPECT_FALSE(question.activeSelf()) << "after the end";
}

TEST_F(GameManagerTest, TheFirstEndScreenKeepsItsWinner) {
  struct Case {
    Winner first, later;
    const char* shown;
  } cases[] = {{Winner::FirstPlayer, Winner::SecondPlayer, "P1 Win!"},
               {Winner::SecondPlayer, Winner::EnemyLeave, "P2 Win!"},
               {Winner::EnemyLeave, Winner::FirstPlayer, "Enemy leave, you win!"}};
  for (auto c : cases) {
    engine::World w2;
    MatchView v{w2};
    load(w2, matchScene(1));
    w2.runFrame(0.25f);
    v.gm().EndGame(c.first);
    // The later outcome must change nothing, for instance when the opponent leaves after the match
    // was already decided.
    v.gm().EndGame(c.later);
    EXPECT_EQ(v.label("End"), c.shown);
    EXPECT_TRUE(v.gm().isOver());
  }
}

}  // namespace
