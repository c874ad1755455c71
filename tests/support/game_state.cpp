#include "tests/support/game_state.h"

#include <cstring>

#include "display/transition.h"
#include "scene/frame_driver.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
#include "screens/confirm_dialog.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/timers.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

void ClearLeftoverGameState() {
  // What holds the script or waits for the next frame to serve it.
  ClearPendingRequests();
  g_recomposeRequested = g_modalScreenDirty = g_modalTextDirty = 0;
  g_scriptTimer = ScriptTimer{};
  g_clickWait = ClickWait{};
  g_transition = TransitionState{};
  g_transition.pageShown = kPageA;
  g_transition.pageComposing = kPageB;
  g_layerMoveClock = LayerClock{};
  g_layerZoomClock = LayerClock{};
  ClearLipSync();  // a mouth of a voice that has ended would be stopped on the next pass

  // The menu, the save/load screen's page and cursor, the choice and the message window with their
  // fades.
  g_systemMenu = SystemMenu{};
  g_saveLoadScreen = SaveLoadScreen{};
  std::memset(&g_choices, 0, sizeof g_choices);
  g_choiceWindow.fading = 0;
  g_messageWindowFade = MessageWindowFade{};
  std::memset(&g_textFadeQueue, 0, sizeof g_textFadeQueue);
  g_autoMode = AutoMode{};

  // The message, the backlog and the novel page.
  std::memset(&g_messageState, 0, sizeof g_messageState);
  g_previousMessageMode = 0;
  ClearBacklog();
  g_novelPage = NovelPage{};
  ForgetNovelContinuations();
}
