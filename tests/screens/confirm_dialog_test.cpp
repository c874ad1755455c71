// Confirmation dialog: the close handshake, answering by keys and mouse, every request carried out
// on Yes and dropped otherwise, the dialog kinds, its fades, and the failure paths.
#include "screens/confirm_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "resources/zok_writer.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/assembler.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/game_state.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

// The panel is 100 x 60 with its blue channel 20 x kind; Yes at (10, 30), No at (60, 30), 30 x 20.
constexpr int kPanelW = 100, kPanelH = 60;
// Yes covers x 10 to 39 and No x 60 to 89, both on rows 30 to 49, so they lie inside the panel
// without overlapping and each hit-map pixel can carry a single code.
constexpr int kYesX = 10, kNoX = 60, kButtonY = 30, kButtonW = 30, kButtonH = 20;
// Button colours (blue channel): 200 Yes, 210 No, 220 Yes focused, 230 No focused.

std::vector<std::string> g_calls;
// What the replaced load, title and torn-down calls return. They live at namespace scope so that
// lambdas without captures can read them; SetUp puts them back to 1, and a test sets 0 to make
// that call fail.
int g_loadResult, g_titleResult, g_tornDownResult;
// Just a recognisable non-null address: no window stands behind it, and the postClose replacement
// compares against it to tell whether the caller's window was passed on.
platform::Window* const kWindow = reinterpret_cast<platform::Window*>(0x1000);

// The tests compare the whole list, so a missing, extra or reordered call fails them alike.
void Note(const std::string& s) { g_calls.push_back(s); }

// The three colour planes follow one another, blue first, so filling the first w x h bytes leaves
// the other two at 0 and the blue value alone identifies the part once it is drawn.
ZokFrameImage Solid(int w, int h, int x, int y, uint8_t blue) {
  ZokFrameImage f;
  f.width = w, f.height = h, f.x = x, f.y = y;
  const size_t n = size_t(w) * h;
  f.planes.assign(3 * n, 0);
  for (size_t i = 0; i < n; ++i) f.planes[i] = blue;
  return f;
}

// A single plane of one byte per pixel, for the 8-bit files: both the part masks and the hit map
// start from it.
ZokFrameImage Mask(int w, int h, uint8_t v) {
  ZokFrameImage f;
  f.width = w, f.height = h;
  f.planes.assign(size_t(w) * h, v);
  return f;
}

// Builds, for each of the nine kinds, a picture file and a mask file whose five frames run in the
// same order: panel, Yes, No, Yes focused, No focused. The defaults give a complete set. Passing
// hitMap false leaves the hit map out, and a maskWidthOfYes other than kButtonW makes one mask
// disagree with its picture. The brightest panel is 20 x 9 = 180, below every button colour, so no
// panel can be mistaken for a button.
ArchiveMembers DialogPictures(bool hitMap = true, int maskWidthOfYes = kButtonW) {
  ArchiveMembers members;
  for (int kind = 1; kind <= 9; ++kind) {
    std::vector<uint8_t> zok, msk;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has one to return.
    EXPECT_TRUE(BuildZokFile(
        kZokfMagic, 24,
        {Solid(kPanelW, kPanelH, 0, 0, uint8_t(20 * kind)), Solid(kButtonW, kButtonH, kYesX, kButtonY, 200),
         Solid(kButtonW, kButtonH, kNoX, kButtonY, 210), Solid(kButtonW, kButtonH, kYesX, kButtonY, 220),
         Solid(kButtonW, kButtonH, kNoX, kButtonY, 230)},
        zok));
    EXPECT_TRUE(BuildZokFile(
        kZokfMagic, 8,
        {Mask(kPanelW, kPanelH, 255), Mask(maskWidthOfYes, kButtonH, 255), Mask(kButtonW, kButtonH, 255),
         Mask(kButtonW, kButtonH, 255), Mask(kButtonW, kButtonH, 255)},
        msk));
    members.push_back({"yesno" + std::to_string(kind) + ".zok", zok});
    members.push_back({"yesno" + std::to_string(kind) + ".msk", msk});
  }
  // The map covers the whole panel: 0 is background, 1 Yes, 2 No, one more than the answers 0 and
  // 1 that hit testing gives. The first Yes pixel is at 30 x 100 + 10 = 3010.
  ZokFrameImage hit = Mask(kPanelW, kPanelH, 0);
  for (int y = kButtonY; y < kButtonY + kButtonH; ++y)
    for (int x = 0; x < kButtonW; ++x) {
      hit.planes[size_t(y) * kPanelW + kYesX + x] = 1;
      hit.planes[size_t(y) * kPanelW + kNoX + x] = 2;
    }
  hit.planes[0] = 7;  // a stray code is background
  std::vector<uint8_t> hitFile;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, {hit}, hitFile));
  if (hitMap) members.push_back({"yesnoip.msk", hitFile});
  return members;
}

// A fresh key press sets both pressed and held; several bits given together make one pass with all
// of those keys down.
InputButtons Keys(std::initializer_list<KeyBit> bits) {
  InputButtons b{};
  for (KeyBit k : bits) b.pressed |= Bit(k), b.held |= Bit(k);
  return b;
}

// Takes panel coordinates and reads plane 1, where the dialog is drawn; the low byte of the pixel
// is its blue channel.
uint32_t Blue(int x, int y) { return GetPixel(1, kConfirmDialogX + x, kConfirmDialogY + y) & 0xFF; }

// Each test runs on a real windowed device with the pictures in a temporary archive, while the
// dispatcher's outward calls are replaced by recorders. A Yes therefore shows up as text in
// g_calls, and no save, load or close really happens.
class ConfirmDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearLeftoverGameState();
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
    g_gameConfig = {};
    // Without this no dialog would open: the request would be answered Yes on the spot.
    g_gameConfig[ConfigIndex::ConfirmDialogs] = 1;
    // Fast effects make the dialog appear and vanish without its fades, so tests can check the
    // result straight after an answer. The fade test turns them off.
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    g_gameConfig[ConfigIndex::SeMute] = 1;
    g_gameConfig[ConfigIndex::NoCursorGlide] = 1;
    ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
    FillPlane(1, 0);
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), DialogPictures()));
    g_confirmDialog = {};
    g_closeRequested = g_closeConfirmed = 0;
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    g_calls.clear();
    g_loadResult = g_titleResult = g_tornDownResult = 1;
    g_keyCommandCalls = DefaultKeyCommandCalls();
    g_mouseCommandCalls = DefaultMouseCommandCalls();
    ConfirmDispatchCalls& c = g_confirmDispatchCalls;
    // Starting from the defaults keeps every call that is not replaced below working as in the
    // program.
    c = DefaultConfirmDispatchCalls();
    // Note returns nothing, so the comma records the call first and then yields the result.
    c.saveGame = [](int slot, int isAuto) {
      return Note("save " + std::to_string(slot) + " " + std::to_string(isAuto)), 1;
    };
    c.loadGame = [](int slot, int isAuto) {
      return Note("load " + std::to_string(slot) + " " + std::to_string(isAuto)), g_loadResult;
    };
    // Left out of g_calls on purpose of the comparisons: it is a question, not an action. 1 sends
    // a failed load to the title, 0 sends it back to the running game.
    c.loadGameTornDown = [] { return g_tornDownResult; };
    c.resetToTitle = [](int full) { return Note("title " + std::to_string(full)), g_titleResult; };
    c.performHxrSlotAction = [](int action, int, HxrScreen*) { Note("replay " + std::to_string(action)); };
    c.closeSaveLoadScreen = [](int keep) { Note("close save/load " + std::to_string(keep)); };
    c.returnToGame = [] { Note("return to game"); };
    c.startTransition = [](int type, uint32_t ms) {
      Note("transition " + std::to_string(type) + " " + std::to_string(ms));
    };
    c.postClose = [](platform::Window* w) { Note(w == kWindow ? "post close" : "post close elsewhere"); };
    platform::RecordMessageBoxes(&boxes_);
  }
  void TearDown() override {
    // The recorder holds a pointer to boxes_, which dies with the fixture, so it has to be
    // detached here.
    platform::RecordMessageBoxes(nullptr);
    // Free first, then clear: zeroing g_confirmDialog beforehand would lose the pointers to its
    // masks. It also has to come before the display device is released.
    FreeConfirmDialog();
    g_confirmDialog = {};
    ClearPendingRequests();
    g_confirmDispatchCalls = DefaultConfirmDispatchCalls();
    g_closeRequested = g_closeConfirmed = 0;
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
    g_gameConfig = {};
  }
  // Answers without keys or mouse: 0 is Yes, 1 No, 3 cancel, and -1 stands for nothing chosen.
  // This only records the answer and closes the dialog; the next ProcessConfirmResult acts on it.
  static void Answer(int answer) {
    SetConfirmDialogAnswer(answer);
    CloseConfirmDialog();
  }

  TempFolder folder_;
  std::vector<platform::MessageBoxRecord> boxes_;
};

// Follows one close through its whole handshake. The first ProcessConfirmResult turns
// g_closeRequested into a pending quit request and a dialog, the keys answer it, and the second
// ProcessConfirmResult sets g_closeConfirmed and posts the close.
TEST_F(ConfirmDialogTest, CloseFromOutsideAsksAndYesClosesTheProgram) {
  g_closeRequested = 1;
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_closeRequested, 0);
  ASSERT_EQ(IsConfirmDialogOpen(), 1);
  EXPECT_EQ(g_pendingRequests.quitRequest, 1u);
  EXPECT_EQ(GetConfirmDialogAnswer(), -1);  // the mouse form: nothing focused
  EXPECT_EQ(g_calls, (std::vector<std::string>{"transition 25 200"}));
  DrawConfirmDialog(1);
  // Panels are 20 x kind, so 60 means kind 3.
  EXPECT_EQ(Blue(0, 0), 60u);  // the quit kind's panel

  const InputButtons none{};
  InputButtons k = Keys({KeyBit::Return});
  HandleConfirmDialogKeys(&k, &none);  // Decide with nothing focused does nothing
  EXPECT_EQ(IsConfirmDialogOpen(), 1);
  k = Keys({KeyBit::Left});
  HandleConfirmDialogKeys(&k, &none);
  EXPECT_EQ(GetConfirmDialogAnswer(), 0);
  k = Keys({KeyBit::Return});
  HandleConfirmDialogKeys(&k, &none);
  EXPECT_EQ(IsConfirmDialogOpen(), 0);
  EXPECT_EQ(IsConfirmDialogShown(), 0);  // Yes to quit: freed at once, even without fast effects
  EXPECT_EQ(g_closeConfirmed, 0);        // only the dispatcher confirms
  g_calls.clear();
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_closeConfirmed, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"post close"}));
  EXPECT_EQ(g_pendingRequests.quitRequest, 0u);
  // The answer is used up together with the request, so a later pass has nothing left to act on.
  EXPECT_EQ(g_confirmDialog.answered, 0u);
}

TEST_F(ConfirmDialogTest, NoAndCancelDropTheQuitRequest) {
  // The second round also proves that the first left no dialog behind, since a close that arrives
  // over an open dialog is dropped instead of asking.
  for (int answer : {1, 3}) {
    g_closeRequested = 1;
    ProcessConfirmResult(kWindow);
    ASSERT_EQ(IsConfirmDialogOpen(), 1);
    Answer(answer);
    // Drops the transition recorded at opening, so that the empty list below speaks for the
    // dispatch alone.
    g_calls.clear();
    ProcessConfirmResult(kWindow);
    EXPECT_EQ(g_closeConfirmed, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_pendingRequests.quitRequest, 0u);
    EXPECT_EQ(IsQuitRequestPending(), 0);
  }
}

// With confirmations off a close still takes two passes, one to answer the request and one to
// carry it out, whereas a load whose dialog was asked for beforehand needs just one.
TEST_F(ConfirmDialogTest, ConfirmationsOffAnswerYesAtOnce) {
  g_gameConfig[ConfigIndex::ConfirmDialogs] = 0;
  g_closeRequested = 1;
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(IsConfirmDialogShown(), 0);
  EXPECT_TRUE(g_calls.empty());  // nothing dimmed, nothing shown
  EXPECT_EQ(g_closeConfirmed, 0);
  ProcessConfirmResult(kWindow);  // the next frame
  EXPECT_EQ(g_closeConfirmed, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"post close"}));

  // A load asked with confirmations off loads in the same dispatch.
  g_calls.clear();
  RequestLoad(12);
  // 0 says that no dialog is shown, not that the request was refused: here it stays pending with
  // Yes as its answer. With unusable pictures the same 0 comes with the request withdrawn.
  EXPECT_EQ(OpenConfirmDialog(0, 5), 0);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close save/load 0", "load 12 0"}));
}

TEST_F(ConfirmDialogTest, CloseWaitsForMotionAndIsDroppedOverAnOpenDialog) {
  struct Case {
    const char* what;
    int32_t* flag;
  } cases[] = {{"transition", &g_transition.active},
               {"recompose", &g_recomposeRequested},
               {"timed reveal", reinterpret_cast<int32_t*>(&g_messageState.timedReveal)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *c.flag = 1;
    g_closeRequested = 1;
    ProcessConfirmResult(kWindow);
    // A second pass shows that the close is kept for as long as the motion lasts, rather than
    // dropped after one try.
    ProcessConfirmResult(kWindow);
    EXPECT_EQ(g_closeRequested, 1);
    EXPECT_EQ(IsConfirmDialogOpen(), 0);
    *c.flag = 0;
    ProcessConfirmResult(kWindow);
    EXPECT_EQ(g_closeRequested, 0);
    EXPECT_EQ(IsConfirmDialogOpen(), 1);
    // The dialog was left unanswered, so it and its quit request are removed by hand; otherwise
    // the next case would meet an open dialog and lose its close.
    FreeConfirmDialog();
    g_confirmDialog = {};
    g_pendingRequests.quitRequest = 0;
  }

  // With a dialog already open, the close is forgotten and that dialog keeps its question.
  SetTitleRequest();
  ASSERT_EQ(OpenConfirmDialog(0, 2), 1);
  g_closeRequested = 1;
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_closeRequested, 0);
  EXPECT_EQ(g_pendingRequests.quitRequest, 0u);
  EXPECT_EQ(g_pendingRequests.titleRequest, 1u);
}

// Each case starts from a given focus and feeds one key set per pass. From no focus an arrow lands
// on Yes; Return answers with the focused button, while Space gives 3 whatever the focus was.
TEST_F(ConfirmDialogTest, KeysMoveTheFocusAndAnswer) {
  struct Case {
    int focus;
    std::vector<InputButtons> keys;  // one per pass
    int answer;                      // after the passes
    bool closed;
  };
  const InputButtons none{};
  InputButtons padRight{}, padButton1{};
  padRight.pressed = Bit(PadBit::Right);
  padButton1.pressed = Bit(PadBit::Button1);
  const Case cases[] = {
      {-1, {Keys({KeyBit::Down})}, 0, false},
      {0, {Keys({KeyBit::Right}), Keys({KeyBit::Right})}, 1, false},  // No stays No
      {1, {Keys({KeyBit::Up})}, 0, false},
      {1, {Keys({KeyBit::Return})}, 1, true},
      {0, {Keys({KeyBit::Space})}, 3, true},
      {-1, {Keys({KeyBit::Space})}, 3, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenConfirmDialog(c.focus, 1), 1);
    for (const InputButtons& k : c.keys) HandleConfirmDialogKeys(&k, &none);
    EXPECT_EQ(GetConfirmDialogAnswer(), c.answer);
    EXPECT_EQ(IsConfirmDialogOpen(), c.closed ? 0 : 1);
    FreeConfirmDialog();
    g_confirmDialog = {};
  }
  // The pad: Right focuses Yes from nothing, Button1 cancels.
  ASSERT_EQ(OpenConfirmDialog(-1, 1), 1);
  HandleConfirmDialogKeys(&none, &padRight);
  EXPECT_EQ(GetConfirmDialogAnswer(), 0);
  // The moved focus has to ask for a repaint, or the screen would go on showing the old highlight.
  EXPECT_EQ(g_confirmDialog.repaint, 1u);
  HandleConfirmDialogKeys(&none, &padButton1);
  EXPECT_EQ(GetConfirmDialogAnswer(), 3);
  EXPECT_EQ(IsConfirmDialogOpen(), 0);
}

TEST_F(ConfirmDialogTest, MouseHoverClickAndRightClickAnswer) {
  ASSERT_EQ(OpenConfirmDialog(-1, 3), 1);
  // The points probe the edges: Yes includes its first pixel (10, 30) and its last (39, 49), x 9
  // is already background, and x 100 is one past the map's right side. The last point lies above
  // and left of the panel.
  const struct {
    int x, y, hit;
  } points[] = {{kYesX, kButtonY, 0},
                {kYesX + kButtonW - 1, kButtonY + kButtonH - 1, 0},
                {kNoX, kButtonY, 1},
                {kYesX - 1, kButtonY, -1},
                {0, 0, -1},  // a stray code in the map
                {kPanelW, kButtonY, -1},
                {-400, -300, -1}};
  for (const auto& p : points)
    EXPECT_EQ(HitTestConfirmDialog(kConfirmDialogX + p.x, kConfirmDialogY + p.y), p.hit) << p.x << "," << p.y;

  HandleLeftClick(kWindow, kConfirmDialogX + 5, kConfirmDialogY + 5);  // nothing focused: no answer
  EXPECT_EQ(IsConfirmDialogOpen(), 1);
  // Moving to panel point (63, 33) focuses No; the click below then answers with that focus.
  HandleMouseMoveAndWheel(kConfirmDialogX + kNoX + 3, kConfirmDialogY + kButtonY + 3, 0);
  EXPECT_EQ(GetConfirmDialogAnswer(), 1);
  DrawConfirmDialog(1);
  EXPECT_EQ(Blue(kNoX, kButtonY), 230u);  // No drawn focused
  EXPECT_EQ(Blue(kYesX, kButtonY), 200u);
  HandleLeftClick(kWindow, kConfirmDialogX + kNoX + 3, kConfirmDialogY + kButtonY + 3);
  EXPECT_EQ(IsConfirmDialogOpen(), 0);
  EXPECT_EQ(GetConfirmDialogAnswer(), 1);

  FreeConfirmDialog();
  g_confirmDialog = {};
  ASSERT_EQ(OpenConfirmDialog(-1, 3), 1);
  HandleRightClick(kWindow, 10, 10);
  EXPECT_EQ(GetConfirmDialogAnswer(), 3);
  EXPECT_EQ(IsConfirmDialogOpen(), 0);
}

// Runs each request through Yes, No and cancel. Only Yes may cause calls, in the listed order, and
// every answer has to clear the request. Auto saves are asked for as slots from 200, so 203 loads
// slot 3 with the auto flag, while quick slot 103 is passed on unchanged.
TEST_F(ConfirmDialogTest, EveryRequestIsCarriedOutOnYesOnly) {
  struct Case {
    const char* what;
    void (*ask)();
    int type;
    std::vector<std::string> onYes;
  };
  const Case cases[] = {
      {"title", [] { SetTitleRequest(); }, 2, {"title 0"}},
      {"overwrite", [] { g_pendingRequests.overwriteRequest = 1; }, 1, {"save 0 0", "transition 25 300"}},
      {"load", [] { RequestLoad(7); }, 5, {"close save/load 0", "load 7 0"}},
      {"quick load", [] { RequestLoad(103); }, 5, {"close save/load 0", "load 103 0"}},
      {"auto load", [] { RequestLoad(203); }, 5, {"close save/load 0", "load 3 1"}},
      {"replay save", [] { g_pendingRequests.replayActionRequest[0] = 1; }, 1, {"replay 0"}},
      {"replay load", [] { g_pendingRequests.replayActionRequest[1] = 1; }, 5, {"replay 1"}},
      {"replay clear", [] { g_pendingRequests.replayActionRequest[2] = 1; }, 7, {"replay 2"}},
      {"replay delete", [] { g_pendingRequests.replayActionRequest[3] = 1; }, 9, {"replay 3"}},
  };
  for (const Case& c : cases) {
    for (int answer : {0, 1, 3}) {
      SCOPED_TRACE(std::string(c.what) + " answer " + std::to_string(answer));
      c.ask();
      ASSERT_EQ(OpenConfirmDialog(0, c.type), 1);
      Answer(answer);
      g_calls.clear();
      ProcessConfirmResult(kWindow);
      EXPECT_EQ(g_calls, answer == 0 ? c.onYes : std::vector<std::string>{});
      const PendingRequests& r = g_pendingRequests;
      // ORing the fields gives 0 only if all of them are clear. One left set would be carried out
      // by the Yes to some later question.
      EXPECT_EQ(r.titleRequest | r.overwriteRequest | r.loadRequest | r.replayActionRequest[0] |
                    r.replayActionRequest[1] | r.replayActionRequest[2] | r.replayActionRequest[3],
                0u);
      EXPECT_EQ(g_confirmDialog.answered, 0u);
      EXPECT_EQ(g_closeConfirmed, 0);
      // A later answer carries nothing out again.
      g_calls.clear();
      ProcessConfirmResult(kWindow);
      EXPECT_TRUE(g_calls.empty());
    }
  }
}

// The type asked for is not always the kind shown: a load with slot 103 pending turns 5 into 6,
// and a return to title in replay mode turns 2 into 4. The other rows check that neighbouring
// values change nothing.
TEST_F(ConfirmDialogTest, KindFollowsTheSlotAndTheReplayMode) {
  struct Case {
    int slot;
    int replayMode;
    int type;
    int shown;
  } cases[] = {{103, 0, 5, 6}, {7, 0, 5, 5}, {203, 0, 5, 5}, {0, 0, 2, 2}, {0, 1, 2, 4}, {0, 0, 3, 3}};
  for (const Case& c : cases) {
    g_pendingRequests.pendingLoadSlot = c.slot;
    SystemVar(SystemVariable::ReplayMode) = int16_t(c.replayMode);
    ASSERT_EQ(OpenConfirmDialog(0, c.type), 1);
    DrawConfirmDialog(1);
    // The panel's colour tells which kind was loaded: 20 x 6 = 120 for the quick-load case.
    EXPECT_EQ(Blue(0, 0), uint32_t(20 * c.shown)) << c.slot << " " << c.replayMode << " " << c.type;
    EXPECT_EQ(Blue(kYesX, kButtonY), 220u);  // Yes focused
    FreeConfirmDialog();
    g_confirmDialog = {};
  }
}

// A play-list load keeps its own kind even when a game quick-load slot is still pending.
TEST_F(ConfirmDialogTest, PlayListLoadAsksWithItsOwnKind) {
  // On its own this slot would turn the load kind 5 into 6 and give a panel of 120; the replay
  // request below has to keep it at 5, which is 100.
  g_pendingRequests.pendingLoadSlot = 103;
  g_pendingRequests.replayActionRequest[1] = 1;
  ASSERT_EQ(OpenConfirmDialog(0, int(ConfirmDialogType::Load)), 1);
  DrawConfirmDialog(1);
  EXPECT_EQ(Blue(0, 0), uint32_t(20 * 5));
}

TEST_F(ConfirmDialogTest, FadesInAndOutInTenStepsThenFrees) {
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  // A known black background makes the blended values predictable: at alpha 0.1 the panel's 20
  // comes out near 2, hence the bounds above 0 and below 20.
  FillPlane(1, ConvertFillColour(0));
  ASSERT_EQ(OpenConfirmDialog(0, 1), 1);
  EXPECT_EQ(g_confirmDialog.fading, 1u);
  DrawConfirmDialog(1);  // alpha 0.1 over black
  const uint32_t first = Blue(0, 0);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 20u);
  // With the draw above this makes ten steps, which ends the fade; the next draw shows the panel
  // at its full 20.
  for (int i = 0; i < 9; ++i) DrawConfirmDialog(1);
  EXPECT_EQ(g_confirmDialog.fading, 0u);
  DrawConfirmDialog(1);
  EXPECT_EQ(Blue(0, 0), 20u);

  Answer(1);
  EXPECT_EQ(IsConfirmDialogShown(), 1);  // fading out
  // The argument is the number of steps to advance: 4 and 8 are still short of ten, and the third
  // call passes it with 12, which must end the fade just as an exact hit would.
  DrawConfirmDialog(4);
  DrawConfirmDialog(4);
  EXPECT_EQ(IsConfirmDialogShown(), 1);
  DrawConfirmDialog(4);
  EXPECT_EQ(IsConfirmDialogShown(), 0);
  EXPECT_EQ(g_planeSizes[kConfirmFirstPlane].exists, 0);
  EXPECT_EQ(g_confirmDialog.partMasks[0], nullptr);
  // With the dialog freed its hit map is gone too, so even a point on Yes hits nothing.
  EXPECT_EQ(HitTestConfirmDialog(kConfirmDialogX + kYesX, kConfirmDialogY + kButtonY), -1);
}

// The first round leaves out the hit map, the second supplies it but makes the Yes mask 29 wide
// against a picture of 30. Either way opening must undo whatever it had loaded and drop the
// request that asked.
TEST_F(ConfirmDialogTest, MissingOrMismatchedPicturesShowNothingAndWithdrawTheRequest) {
  for (bool hitMap : {false, true}) {
    ASSERT_TRUE(
        WriteArchive(folder_.File("CHIP.ARC"), DialogPictures(hitMap, hitMap ? kButtonW - 1 : kButtonW)));
    SetTitleRequest();
    EXPECT_EQ(OpenConfirmDialog(0, 2), 0);
    EXPECT_EQ(IsConfirmDialogShown(), 0);
    EXPECT_EQ(g_pendingRequests.titleRequest, 0u);
    // One plane for the panel and one for each of the four button pictures.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g_planeSizes[kConfirmFirstPlane + k].exists, 0);
    EXPECT_EQ(g_confirmDialog.partMasks[0], nullptr);
    // The next dialog's Yes does not return to the title.
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), DialogPictures()));
    g_pendingRequests.overwriteRequest = 1;
    ASSERT_EQ(OpenConfirmDialog(0, 1), 1);
    Answer(0);
    g_calls.clear();
    ProcessConfirmResult(kWindow);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save 0 0", "transition 25 300"}));
    FreeConfirmDialog();
  }
  // A close from outside with no pictures to ask with closes at once.
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), {}));
  // No question can be asked, so the close goes through in this same pass, unlike with
  // confirmations off, where it waits for the next one.
  g_closeRequested = 1;
  g_calls.clear();
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_closeConfirmed, 1);
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back(), "post close");
}

// Walks down the fallbacks: a failed load shows a box and goes to the title, or back to the game
// if nothing was torn down, and a failed title closes the program. The result globals carry over
// between the steps, so their order matters.
TEST_F(ConfirmDialogTest, FailedLoadReturnsToTitleAndFailedTitleCloses) {
  // A load that fails (the scene may be half torn down): the box, then the title.
  g_loadResult = 0;
  RequestLoad(203);
  ASSERT_EQ(OpenConfirmDialog(0, 5), 1);
  Answer(0);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close save/load 0", "load 3 1", "title 0"}));
  ASSERT_EQ(boxes_.size(), 1u);
  // The box names the file by its own number: slot 203 is auto save 3.
  EXPECT_NE(boxes_[0].text.find("asave3."), std::string::npos);
  EXPECT_EQ(boxes_[0].type, platform::kMessageBoxIconError);
  EXPECT_EQ(g_closeConfirmed, 0);

  // A file refused before anything changed: the box, and the game goes on.
  g_calls.clear();
  boxes_.clear();
  g_tornDownResult = 0;
  RequestLoad(12);
  ASSERT_EQ(OpenConfirmDialog(0, 5), 1);
  Answer(0);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close save/load 0", "load 12 0", "return to game"}));
  EXPECT_EQ(boxes_.size(), 1u);
  g_tornDownResult = 1;

  // When the title cannot be loaded either, the program closes.
  g_calls.clear();
  boxes_.clear();
  g_titleResult = 0;
  RequestLoad(7);
  ASSERT_EQ(OpenConfirmDialog(0, 5), 1);
  Answer(0);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close save/load 0", "load 7 0", "title 0", "post close"}));
  // One box for the load and a second for the title that failed after it.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_.back().text.find("title.zun"), std::string::npos);
  EXPECT_EQ(g_closeConfirmed, 1);

  // A failed return to the title asked for by the player: the box only when no close is under way.
  g_calls.clear();
  boxes_.clear();
  // g_closeConfirmed is still 1 from the step above and the title still fails, so this return to
  // the title runs with a close under way and has to stay silent.
  SetTitleRequest();
  ASSERT_EQ(OpenConfirmDialog(0, 2), 1);
  Answer(0);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"title 0", "post close"}));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_pendingRequests.titleRequest, 0u);
}

// Loads a script of the assembler's text form as START, from the test's folder.
void StartScript(const std::string& text) {
  std::vector<uint8_t> body;
  std::string error;
  // A fatal assertion only leaves this helper; the calling test carries on with the failure
  // recorded.
  ASSERT_TRUE(AssembleScript(text, body, error)) << error;
  const std::vector<uint8_t> file = WrapScriptBody(body.data(), body.size());
  FILE* f = std::fopen("START.zun", "wb");
  ASSERT_TRUE(f);
  std::fwrite(file.data(), 1, file.size(), f);
  // Closing writes out the buffered bytes, which have to be on disk before LoadScript reads the
  // file.
  std::fclose(f);
  ASSERT_EQ(LoadScript("START"), 1);
}

// An open dialog and the backlog flag each hold the script and auto mode; the link cursor is
// refused only behind the dialog (the backlog screen sets its own cursor). Gone, each goes on.
TEST_F(ConfirmDialogTest, DialogAndBacklogHoldScriptAutoModeAndLinkCursor) {
  struct Case {
    const char* what;
    bool dialog, backlog, linkBlocked;
  } cases[] = {{"confirmation dialog", true, false, true}, {"backlog flag", false, true, false}};
  // The point (15, 25) used below lies inside this region, so only a hold can keep the link cursor
  // away.
  const LinkRegion link{5, RECT{10, 20, 30, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetScriptMachine();
    g_scriptVariables[10] = 0;
    // The script sets variable 10 to 1 and then pauses, so the variable tells whether the script
    // got to run.
    StartScript("var 1, 10, 0, 1\npause");
    g_autoMode = {};
    g_autoMode.on = g_autoMode.waitStarted = 1;
    g_messageState.keepText = g_messageState.waitClick = 1;
    g_messageWindowFade.shown = 1;  // the linked word is on screen
    g_linkRegions = {link};
    // Held comes first: once the script has run, the variable stays 1 and could no longer show a
    // hold.
    for (bool held : {true, false}) {
      g_confirmDialog.open = held && c.dialog;
      g_backlog.screenOpen = held && c.backlog;
      g_messageState.waiting = 0;  // a waiting message would hold the script by itself
      RunScriptFrame(platform::NowMs(), 0);
      g_messageState.waiting = 1;
      // Ten seconds ahead, the auto mode wait has run out, so the message stops waiting unless
      // something holds it.
      UpdateFrameTimers(10000, platform::NowMs() + 10000);
      UpdateLinkCursor(15, 25);
      EXPECT_EQ(g_scriptVariables[10], held ? 0 : 1) << (held ? "held" : "released");
      EXPECT_EQ(g_messageState.waiting, held ? 1u : 0u) << (held ? "held" : "released");
      EXPECT_EQ(g_cursorShape, held && c.linkBlocked ? 0 : 1) << (held ? "held" : "released");
    }
  }
  // TearDown does not reset these itself, so the test puts them back.
  g_linkRegions.clear();
  g_autoMode = {};
  g_backlog.screenOpen = 0;
  ResetScriptMachine();
}

// Instruction 0x8d asks before quitting, and the script stays where it is until the answer.
TEST_F(ConfirmDialogTest, QuitConfirmationHoldsTheScriptUntilAnswered) {
  ResetScriptMachine();
  // The assignment right after the question shows whether the script has moved past it.
  StartScript("quitconfirm\nvar 1, 10, 0, 1\npause");
  RunScriptFrame(platform::NowMs(), 0);
  ASSERT_EQ(IsConfirmDialogOpen(), 1);
  EXPECT_EQ(g_pendingRequests.quitRequest, 1u);
  EXPECT_EQ(Blue(0, 0), 0u);  // not drawn yet
  DrawConfirmDialog(1);
  EXPECT_EQ(Blue(0, 0), 60u);  // the quit kind's panel
  // Several frames, since a script that waited for one frame only would slip past a single check.
  for (int pass = 0; pass < 3; ++pass) RunScriptFrame(platform::NowMs(), 0);
  EXPECT_EQ(g_scriptVariables[10], 0);
  // No drops the quit, which is the case where the script has to go on.
  Answer(1);
  ProcessConfirmResult(kWindow);
  EXPECT_EQ(g_closeConfirmed, 0);
  RunScriptFrame(platform::NowMs(), 0);
  EXPECT_EQ(g_scriptVariables[10], 1);
  ResetScriptMachine();
}

}  // namespace
