// Loading a slot (checked whole before the running scene is touched) and the return to the title.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "resources/archive.h"
#include "resources/zok.h"
#include "saves/saves.h"
#include "saves/saves_internal.h"
#include "saves/slot_file.h"
#include "scene/animation.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "scene/sprite_parts.h"
#include "scene/weather.h"
#include "screens/backlog_screen.h"
#include "screens/hotspot_map.h"
#include "screens/mouse_commands.h"
#include "script/scene_instructions.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

constexpr PlaneId kMoviePlane = 2037;
constexpr int kTitleCaption = 0, kClockCaption = 1;
// The same 800 that RebuildScene hands to StartTransition.
constexpr uint32_t kTrackRestartMs = 800;

// Only alloc goes to free; mask is merely cleared with it so that it cannot dangle. A repeated
// call does nothing, since freeing null has no effect.
void FreeMask(void*& alloc, uint8_t*& mask) {
  std::free(alloc);
  alloc = nullptr;
  mask = nullptr;
}

// g_movieMode is the guard: at 0 there is nothing to release, and it is cleared last, so a second
// call returns at once.
void ReleaseMovieAndPlane() {
  if (g_movieMode == 0) return;
  ReleaseMovie();
  FreePlane(kMoviePlane);
  g_movieMode = 0;
}

void HomeMessageWindow() {
  g_gameConfig[ConfigIndex::MessageWindowX] = g_messageWindowHomePos.x;
  g_gameConfig[ConfigIndex::MessageWindowY] = g_messageWindowHomePos.y;
}

// The pictures and buffers of the running scene that a load or a return to the title releases.
void ReleaseScenePictures() {
  FreeMask(g_insetFrame.maskAlloc, g_insetFrame.mask);
  for (int i = 0; i < kSpriteCount; ++i) FreeMask(g_objectPictures[i].maskAlloc, g_objectPictures[i].mask);
  for (int i = 0; i < kLayerCount; ++i) {
    LayerRecord& l = g_layers[i];
    FreeMask(l.maskAlloc, l.mask);
    FreeMask(l.transformMaskAlloc, l.transformMask);
    l.maskWidth = l.maskHeight = 0;
    // The flag read here is still the old scene's: LoadGame commits the saved records, and
    // ResetToTitle clears g_animSlots, only after this function has run.
    if (l.animated) UnloadAnimation(i, 1);
  }
  FreeLayerPicture();
  FreePlane(kLayerPicturePlane);
  FreeWeatherMask();
  FreeFaceImage();
}

// Drops what the running scene holds before LoadGame commits the saved records. It has to run
// first, because the releases work from the mask pointers and flags in the old records. Music and
// sound effects are left to RestartMusic and RestartSoundEffects.
void TearDownScene() {
  ReleaseMovieAndPlane();
  ReleaseScenePictures();
  FreeRuleImage();
  HideOverlayPicture();
  g_screenFlash.active = 0;
  HomeMessageWindow();
  g_bytePause = TweenTimer{};
  g_scriptTimer = ScriptTimer{};
  ClearCaption(kTitleCaption);
  ClearCaption(kClockCaption);
  ClearFairyEffect();
}

// A layer's picture (or animation frames) with its overlays, mask, work plane and filter again. A
// picture that is missing leaves the layer empty.
void ReloadLayer(int i, uint32_t nowMs) {
  LayerRecord& l = g_layers[i];
  const PlaneId plane = LayerPicturePlane(i);
  // A name may fill its whole field without a closing zero; the longer, zeroed buffer supplies one
  // for the "%s" below.
  char base[kLayerNameBytes + 16] = {};
  bool loaded = false;
  if (l.animated) {
    loaded = LoadAnimationFrames(i) != 0;
    std::memcpy(base, g_animSlots[i].name, sizeof g_animSlots[i].name);
    // A running track begins anew on this run's clock, 800 ms ahead: with nowMs at 5,000 its start
    // becomes 5,800. This happens even when the frames could not be loaded.
    for (AnimationTrackState& t : g_animSlots[i].trackStates)
      if (t.running) t.startMs = nowMs + kTrackRestartMs;
  } else if (l.imageName[0]) {
    std::memcpy(base, l.imageName, kLayerNameBytes);
    char file[sizeof base + 4], archive[32] = {};
    std::snprintf(file, sizeof file, "%s.zok", base);
    if (i == 0)
      std::snprintf(archive, sizeof archive, "%s", FindImageArchive(file));
    else
      FindSpriteArchive(archive, file);
    // Layer 0 is loaded with filter 0, whatever colourFilter its record holds.
    loaded = LoadImageWithOverlays(plane, l.overlayMask, archive, file, i == 0 ? 0 : l.colourFilter) != 0;
  }
  // Without a picture the mask, work plane, filter and rerender steps are all skipped. Nothing
  // here clears the record itself, so the saved name stays in it.
  if (!loaded) {
    FreePlane(plane);
    return;
  }
  if (i > 0) {
    LoadLayerMask(l, base, l.animated ? 0 : l.colourFilter);
    int w = 0, h = 0;
    if (l.animated)
      w = g_animSlots[i].frameInfo[0].width, h = g_animSlots[i].frameInfo[0].height;
    else
      GetPlaneSize(plane, &w, &h);
    // The work plane is as large as the picture: frame 0 for an animation, the loaded plane for a
    // still. Layer 0 gets neither a mask nor a work plane.
    if (w > 0 && h > 0) CreatePlane(kLayerWorkPlaneBase + i, w, h);
  }
  // The pixels have just come from the archive, so a filter noted in the save has to be applied to
  // them again.
  if (l.filterStrength != 0) ApplyLayerFilter(i, l.filterKind, l.filterStrength, 1);
  if (l.transformed) l.rerender = 1;
}

// The picture is required and the mask is not: without the picture the plane is freed and shown is
// cleared, while without the mask the frame simply stays unmasked.
void ReloadInsetFrame() {
  InsetFrame& f = g_insetFrame;
  if (!f.name[0]) return;
  char file[sizeof f.name + 4], maskFile[sizeof f.name + 4];
  // The precision keeps the read within 15 characters even if the name has no closing zero.
  std::snprintf(file, sizeof file, "%.15s.zok", f.name);
  std::snprintf(maskFile, sizeof maskFile, "%.15s.msk", f.name);
  if (!LoadImageWithOverlays(kInsetFramePlane, f.overlayMask, FindImageArchive(file), file, 0)) {
    FreePlane(kInsetFramePlane);
    f.shown = 0;
    return;
  }
  int w = 0, h = 0, mw = 0, mh = 0;
  GetPlaneSize(kInsetFramePlane, &w, &h);
  // A mask must match its picture exactly, or it is dropped: a 200 × 96 mask is no use to a 200 ×
  // 100 picture.
  if (LoadMaskImage(FindImageArchive(maskFile), maskFile, 1, &f.maskAlloc, &f.mask, &mw, &mh) &&
      (mw != w || mh != h))
    FreeMask(f.maskAlloc, f.mask);
}

// Stricter than ReloadInsetFrame: an object needs both its picture and a mask of the same size. If
// either fails, both are freed, loaded is cleared and the loop goes on with the next object. Width
// and height are taken from the plane, not from the save.
void ReloadObjectPictures() {
  for (int i = 0; i < kSpriteCount; ++i) {
    ObjectPicture& o = g_objectPictures[i];
    const PlaneId plane = kObjectPicturePlaneBase + i;
    // At this point loaded is the saved flag: it says that a picture is wanted, not that one is in
    // memory.
    if (!o.loaded) continue;
    char file[sizeof o.name + 4], maskFile[sizeof o.name + 4];
    std::snprintf(file, sizeof file, "%.11s.zok", o.name);
    std::snprintf(maskFile, sizeof maskFile, "%.11s.msk", o.name);
    int w = 0, h = 0, mw = 0, mh = 0;
    if (!LoadImageToPlane(file, plane, 1, FindImageArchive(file), 0) || !GetPlaneSize(plane, &w, &h) ||
        !LoadMaskImage(FindImageArchive(maskFile), maskFile, 1, &o.maskAlloc, &o.mask, &mw, &mh) || mw != w ||
        mh != h) {
      FreeMask(o.maskAlloc, o.mask);
      FreePlane(plane);
      o.loaded = 0;
      continue;
    }
    o.width = w, o.height = h;
  }
}

// One track plays on two channels, and balance shares the volume between them in tenths: volume 80
// with balance 7 gives 56 on channel 0 and 24 on channel 1. When music is muted or none was
// playing, both channels are stopped.
void RestartMusic() {
  const BgmState& b = g_bgmState;
  if (b.playing && !g_gameConfig[ConfigIndex::BgmMute]) {
    const int32_t volume = g_gameConfig[ConfigIndex::BgmVolume];
    PlayBgm(b.name, 0, int32_t(volume * b.balance * 0.1), 0, 0, b.loops, 0);
    PlayBgm(b.name, 1, int32_t(volume * (10 - b.balance) * 0.1), 0, 0, b.loops, 0);
  } else {
    StopBgm(0);
    StopBgm(1);
  }
}

// Stops the sounds first, then starts again those saved channels that are endless or that are
// marked waitForEnd. Other one-shot sounds stay silent after a load. The volume is the class
// volume times the channel's own in tenths, so 50 with 6 gives 30.
void RestartSoundEffects() {
  StopSeChannels(2);
  ClearLipSync();
  StopVoice(-1);
  for (int c = 0; c < kScriptSeChannelCount; ++c) {
    SeChannel& s = g_seChannels[c];
    if (s.active && (s.endless || s.waitForEnd)) {
      const bool ambient = s.fromVoiceArchives != 0;
      if (g_gameConfig[ambient ? ConfigIndex::AmbientMute : ConfigIndex::SeMute]) {
        // A muted sound is not started, so its end would never come; dropping the flag keeps
        // anything from waiting for it.
        s.waitForEnd = 0;
      } else {
        const int32_t classVolume =
            g_gameConfig[ambient ? ConfigIndex::AmbientVolume : ConfigIndex::SeVolume];
        const int32_t pan = g_gameConfig[ConfigIndex::VoicePanOff] ? 0 : s.pan;
        PlaySeOrVoice(c, s.name, 0, int32_t(classVolume * s.volume * 0.1), s.endless ? -1 : 0, 0, 0, 0, pan,
                      s.reverb, s.fromVoiceArchives);
      }
    }
    // No earlier fade is resumed, so the wait is cleared on every script channel, inactive ones
    // included.
    s.waitForFade = 0;
  }
}

// The state after the records came from the file: pictures, sounds and the page again.
void RebuildScene(const uint8_t* body, const SlotImage& image) {
  // One reading of the clock serves the animation tracks, the moves and the zooms, so they all
  // restart from the same moment.
  const uint32_t now = platform::NowMs();
  MessageState& m = g_messageState;
  std::memset(&g_textFadeQueue, 0, sizeof g_textFadeQueue);
  g_finishTextFades = 0;
  m.skipMode = m.skipThisMessage = m.skipStopped = m.resumeSkipAfterChoice = m.hiddenByUser = 0;
  m.isRead = 1;
  UpdateWindowButtonStates();
  // Not the close that returns to the game: its recompose would hold back the screen frame, the
  // weather and the rest of the scene's extras through the load's own transition.
  ResetBacklogScreen();
  FillPlane(kTextGlyphPlane, 0);
  if (g_messageTextCoverage) std::memset(g_messageTextCoverage, 0, kMessageCoverageBytes);
  // The keyword links drawn on it go too; the redraw below puts back those of a waiting message.
  g_linkRegions.clear();
  RedrawMessageText(0);

  for (int i = 0; i < kLayerCount; ++i) {
    ReloadLayer(i, now);
    // The frames came from their picture again; their placements are those the script set.
    for (int f = 0; f < kAnimationFrames; ++f) {
      g_animSlots[i].frameInfo[f].x = image.animations[i].frameInfo[f].x;
      g_animSlots[i].frameInfo[f].y = image.animations[i].frameInfo[f].y;
    }
  }
  if (g_layerPicture.loaded) {
    char name[sizeof g_layerPicture.name];
    // The name is passed as a copy because it lives in the very record being loaded, and it is
    // written back once the load has succeeded.
    std::memcpy(name, g_layerPicture.name, sizeof name);
    // A negative layer is loaded as 6, the last of the seven.
    const int layer = g_layerPicture.layer < 0 ? 6 : g_layerPicture.layer;
    if (LoadLayerPicture(name, layer)) std::memcpy(g_layerPicture.name, name, sizeof name);
  }
  if (g_ruleImage.name[0]) {
    char name[sizeof g_ruleImage.name];
    std::memcpy(name, g_ruleImage.name, sizeof name);
    LoadRuleImage(name);
  }
  ReloadInsetFrame();
  // 0 as well: a frame the running game shows goes when the save has none.
  SetScreenFrame(SystemVar(SystemVariable::ScreenFrameKind));
  // In the saved image startMs holds the time elapsed, not a start. Subtracting it from now turns
  // it back into a start: 300 ms elapsed at 10,000 gives 9,700, so the move goes on where it was.
  // The zoom clock works the same way.
  if (g_layerMoveClock.active) g_layerMoveClock.startMs = now - image.moveClock.startMs;
  if (g_layerZoomClock.active) g_layerZoomClock.startMs = now - image.zoomClock.startMs;
  // The flash begins a fresh cycle; cycleTenths of 5 becomes 500.
  if (g_screenFlash.active)
    g_screenFlashTimer = TweenTimer{-1, 1, 0, uint32_t(g_screenFlash.cycleTenths) * 100, 1, 0, 0};
  RestartMusic();
  // The movie state is read straight from the file's bytes, starting at block 27 of the table in
  // records.h, so the buffer LoadGame read must still be alive here.
  LoadMovieState(body + SlotBlockOffset(27));
  RestartSoundEffects();
  ReloadObjectPictures();

  g_autoMode = AutoMode{};  // its wait would count the length of the message shown before the load
  g_autoSaveRequested = 0;
  // A waiting message shows the window at once, with no fade running. A choice alone shows it only
  // if the backlog holds something, and otherwise leaves the flag as it is. With neither, the
  // window is hidden.
  if (!m.waitClick && !g_choices.active) {
    g_messageWindowFade.shown = 0;
  } else if (g_choices.active && !m.waitClick) {
    if (g_backlog.count > 0) g_messageWindowFade.shown = 1;
  } else if (m.waitClick) {
    g_messageWindowFade.shown = 1;
    g_messageWindowFade.fading = 0;
  }
  ComposeScene(0);
  StartTransition(46, 800);
}

}  // namespace

// Works in two halves. Until g_loadTornDown is set, every failure goes out through FailLoadGame
// with the running scene still in place. After that there is no failure return: pictures that
// cannot be loaded are left out and the load finishes with 1. LoadGameTornDown lets a caller ask
// whether the old scene had already been given up.
int LoadGame(int slot, int isAuto) {
  g_loadTornDown = 0;
  ForgetLoadGameFailure();
  const std::string path = SaveSlotPath(slot, isAuto);
  std::vector<uint8_t> bytes;
  if (path.empty() || !ReadSlotFile(path, bytes))
    return FailLoadGame(slot, isAuto, SlotLoadProblem::Unreadable);
  size_t bodyOffset = 0;
  if (!LocateSlotBody(bytes.data(), bytes.size(), &bodyOffset, nullptr))
    return FailLoadGame(slot, isAuto, SlotLoadProblem::WrongSize, bytes.size());
  const uint8_t* body = bytes.data() + bodyOffset;
  // The image is large, the backlog alone taking over a megabyte on disk, so it lives on the heap.
  // The nothrow form turns a lack of memory into a reported failure.
  std::unique_ptr<SlotImage> image(new (std::nothrow) SlotImage);
  if (!image) return FailLoadGame(slot, isAuto, SlotLoadProblem::NoMemory);
  if (!DecodeSlotBody(body, image.get())) return FailLoadGame(slot, isAuto, SlotLoadProblem::Damaged);
  // The saved script must load and the saved place must lie in it before anything is given up.
  ScriptVm script{};
  if (!LoadScriptAside(image->scriptName, &script))
    return FailLoadGame(slot, isAuto, SlotLoadProblem::ScriptMissing, 0, image->scriptName);
  // An offset equal to the size is already outside: in a body of 100 bytes, 99 is the last that
  // passes.
  if (image->pcOffset < 0 || uint32_t(image->pcOffset) >= script.bodySize) {
    // The script set aside belongs to this function until InstallScript is given it, so this exit
    // has to free it.
    FreeScriptAside(&script);
    return FailLoadGame(slot, isAuto, SlotLoadProblem::PlaceOutsideScript, 0, image->scriptName);
  }
  g_loadTornDown = 1;
  TearDownScene();
  const int32_t shownSkin = g_messageState.skin;
  CommitSlotImage(*image, body);
  // The file names the skin it was saved with; the one loaded is what the check against it must
  // see, or the skin the save asks for would be taken as loaded already.
  g_messageState.skin = shownSkin;
  LoadScriptWindowSkin();
  // The offset counts from the start of the saved script, so that script must be installed before
  // the place is set.
  InstallScript(&script);
  SetScriptPc(uint32_t(image->pcOffset));
  ClearQuickSaveLit();
  RebuildScene(body, *image);
  g_loadTornDown = 0;
  return 1;
}

// Empties the scene piece by piece, loads the title script and starts the transition to it.
// Pictures are released before the records are cleared, because the release needs their pointers
// and animated flags. If the title script cannot be loaded the result is 0; the old scene is gone
// by then and no transition is started.
int ResetToTitle(int fromFullScreen) {
  ReleaseMovieAndPlane();
  StopVoice(-1);
  StopSeChannels(2);
  FadeOutBgm(0, 1000);
  FadeOutBgm(1, 1000);
  g_bgmState.playing = 0;

  ReleaseScenePictures();
  for (int slot = 0; slot < 3; ++slot) UnloadEffectDefinition(slot);
  StopTicker();
  for (int marker = 0; marker < 6; ++marker) HideTargetMarker(marker);
  FreeHotspotMap();

  std::memset(&g_scriptCallStack, 0, sizeof g_scriptCallStack);
  std::memset(g_animSlots, 0, sizeof g_animSlots);
  std::memset(&g_choices, 0, sizeof g_choices);
  SwitchWeatherOff();  // the window's backdrop is drawn again without it
  ClearWeatherState();
  ClearBacklog();
  ClearLipSync();
  g_scriptTimer = ScriptTimer{};
  g_autoMode = AutoMode{};
  HideOverlayPicture();
  g_screenFlash = ScreenFlash{};
  std::memset(g_seChannels, 0, sizeof g_seChannels);
  for (LayerRecord& l : g_layers) {
    std::memset(l.imageName, 0, sizeof l.imageName);
    l.fadeMode = l.moving = l.quake = l.endAction = 0;
    l.moveDx = l.moveDy = 0;
    l.moveFrom = RECT{};
    l.moveMs = l.fadeMs = l.delayMs = 0;
    // The neutral scale rather than zero: a later zoom starts from it.
    l.scaleX = l.scaleY = 1.0;
    l.angle = 0.0;
    l.transformed = l.zoomFadeMode = l.rerender = l.geometryValid = 0;
    l.zoomSrcRect = l.zoomDstRect = RECT{};
    l.srcHalfWidth = l.srcHalfHeight = l.pivotX = l.pivotY = 0.0;
    l.zooming = 0;
    l.scaleXFrom = l.scaleXTo = l.scaleYFrom = l.scaleYTo = 0.0;
    l.centreXFrom = l.centreYFrom = 0;
    l.zoomMs = l.zoomFadeMs = l.zoomDelayMs = 0;
    l.rotateForward = 0;
    l.angleFrom = l.angleDelta = 0.0;
  }
  for (ObjectPicture& o : g_objectPictures) {
    o.loaded = 0;
    std::memset(o.name, 0, sizeof o.name);
  }
  std::memset(g_insetFrame.name, 0, sizeof g_insetFrame.name);
  for (LayerClock* c : {&g_layerMoveClock, &g_layerZoomClock}) c->delayPending = c->active = 0;
  g_screenEffect.type = 0;
  std::memset(&g_textFadeQueue, 0, sizeof g_textFadeQueue);
  g_finishTextFades = 0;
  std::memset(g_planeImageSets, 0, sizeof g_planeImageSets);
  g_novelPage.on = g_novelPage.switching = 0;
  g_linkRegions.clear();
  g_bytePause = TweenTimer{};
  SystemVar(SystemVariable::RevealMs) = 0;
  SystemVar(SystemVariable::ScreenFilter) = 0;
  std::memset(g_sceneTitle, 0, sizeof g_sceneTitle);
  ClearCaption(kTitleCaption);
  ClearCaption(kClockCaption);
  ClearFairyEffect();
  g_autoSaveRequested = 0;
  StopFogEffect();
  HomeMessageWindow();
  MessageState& m = g_messageState;
  m.fontPercent = 100;
  m.lineSteps = m.timedReveal = m.skipStopped = m.hiddenByUser = m.waitClick = 0;
  m.skipThisMessage = m.skipMode = m.waiting = 0;
  UpdateWindowButtonStates();
  SetCursorShape(0);

  // HideMessageWindow gets 1 only when FastEffects is on and g_scriptLock is clear. A return from
  // full screen skips the call, but shown is cleared below in either case.
  if (!g_novelPage.on && !fromFullScreen && g_messageWindowFade.shown) {
    const bool fade = g_scriptLock || !g_gameConfig[ConfigIndex::FastEffects];
    HideMessageWindow(fade ? 0 : 1);
  }
  g_messageWindowFade.shown = 0;
  ClearQuickSaveLit();

  // The special skin does not outlive the scene: the variable goes back to 0 and the skin chosen
  // in the configuration is loaded. Any other skin is left alone.
  if (SystemVar(SystemVariable::WindowSkin) == kSpecialWindowSkin) {
    SystemVar(SystemVariable::WindowSkin) = 0;
    LoadWindowSkin(g_gameConfig[ConfigIndex::WindowSkin]);
  }
  if (!LoadScript("title")) return 0;

  g_spriteZoomCentre = g_backgroundZoomTarget = ScenePoint{512, 384};
  // Layers are hidden only now, once the title script has loaded; the early return above leaves
  // their visible flags as they were.
  for (int i = 0; i < kLayerCount; ++i) {
    g_layers[i].visible = 0;
    if (i > 0) g_layers[i].additive = g_layers[i].colourFilter = 0;
  }
  g_insetFrame.shown = g_insetFrame.scrolling = g_insetFrame.moving = 0;
  g_layerZoomPivot = 0;
  g_wheelScrollsBackground = 0;
  SetScreenFrame(0);  // a frame shown fades out with the title's transition
  ComposeScene(0);
  StartTransition(25, 500);
  return 1;
}
