#include "shell/game.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "devices/input/input.h"
#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/zero_pages.h"
#include "resources/archive.h"
#include "resources/resource_errors.h"
#include "resources/zok.h"
#include "saves/saves.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
#include "scene/weather.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/sound_instructions.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "shell/test_seam.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

char g_saveFolder[260];
char g_saveExtension[256];
int32_t g_gameClockPaused;
uint32_t g_gameClockPauseStart;
Mixer* g_mixer;
GameStartPictures g_gameStartPictures;

namespace {

constexpr const char kSaveFolderName[] = "Vantorel";

// The fixed planes of game start, in the order they are made.
struct PlaneSpec {
  PlaneId plane;
  int width, height;
};
constexpr PlaneSpec kFixedPlanes[] = {
    {1, 1024, 768},    {2, 1024, 190},    {3, 1024, 190},   {4, 1024, 190},   {9, 1024, 768},
    {10, 1024, 768},   {2035, 172, 172},  {2036, 172, 172}, {2032, 532, 338}, {2033, 532, 338},
    {1125, 1024, 768}, {1132, 1024, 768}, {5, 1024, 768},   {6, 1024, 768},   {7, 1024, 768},
    {2028, 1024, 768}, {2015, 1024, 768},
};
static_assert(sizeof kFixedPlanes / sizeof kFixedPlanes[0] == 17);

struct PictureSpec {
  const char* name;
  PlaneId plane;
  bool deferred;  // drawn only by weather and effects: made on first use
};
constexpr PictureSpec kSystemPictures[] = {
    {"clkwait.zok", 2046, false}, {"snow.zok", 2045, true},     {"rain.zok", 2043, true},
    {"rain2.zok", 2044, true},    {"rain3.zok", 2001, true},    {"sun.zok", 2007, true},
    {"sakura_l.zok", 1997, true}, {"sakura_m.zok", 1998, true}, {"sakura_s.zok", 1999, true},
    {"light.zok", 2004, true},
};

constexpr PlaneId kColourPlane = 2002;
constexpr int kColourPlaneWidth = 1024, kColourPlaneHeight = 768;
constexpr uint32_t kColourPlaneFill = 0x402000;  // 0x00BBGGRR
constexpr PlaneId kMenuBackdropPlane = 2029;
constexpr PlaneId kNewBadgePlane = 2027;
constexpr PlaneId kTickerPlane = 2020;
constexpr size_t kTransitionMaskBytes = 1024 * 768;
constexpr size_t kNovelCoverageBytes = 1024 * 768;

void FreeBuffer(MaskBuffer* buffer) {
  std::free(buffer->block);
  *buffer = MaskBuffer{};
}

// A zeroed buffer of bytes usable bytes.
bool AllocBuffer(MaskBuffer* buffer, size_t bytes, int width = 0, int height = 0) {
  FreeBuffer(buffer);
  buffer->data = AllocZeroedAlignedBuffer(bytes, &buffer->block);
  if (buffer->data == nullptr) return false;
  buffer->width = width;
  buffer->height = height;
  return true;
}

// Frame imageNo of an 8-bit mask, looked up like a picture.
bool LoadMask(const char* name, MaskBuffer* buffer, int imageNo = 1) {
  FreeBuffer(buffer);
  return LoadMaskImage(FindImageArchive(name), name, imageNo, &buffer->block, &buffer->data, &buffer->width,
                       &buffer->height) != 0;
}

bool LoadPicture(const char* name, PlaneId plane) {
  return LoadImageToPlane(name, plane, 1, FindImageArchive(name), 0) != 0;
}

bool DeferPicture(const char* name, PlaneId plane) {
  return DeferImageToPlane(name, plane, FindImageArchive(name)) != 0;
}

void FreeGameStartPictures() {
  GameStartPictures& p = g_gameStartPictures;
  FreeBuffer(&p.saveEffectRule);
  for (MaskBuffer* b : {&p.snowMask, &p.rainMask, &p.rain3Mask, &p.sunMask}) FreeBuffer(b);
  for (int i = 0; i < 3; ++i) {
    FreeBuffer(&p.sakuraMasks[i]);
    FreeBuffer(&p.sakuraWork[i]);
    FreeBuffer(&p.weatherWork[i]);
  }
  for (int k = 1; k <= p.systemMenuFrameCount; ++k) FreePlane(kSystemMenuFirstPlane - 1 + k);
  for (MaskBuffer& b : p.systemMenuMasks) FreeBuffer(&b);
  for (MaskBuffer* b :
       {&p.systemMenuHitMap, &p.menuBackdropMask, &p.newBadgeMask, &p.fogMask, &p.novelTextCoverage})
    FreeBuffer(b);
  p.systemMenuFrameCount = 0;
  std::memset(p.systemMenuFrames, 0, sizeof p.systemMenuFrames);
}

void FreeTransitionMask() {
  std::free(g_transitionMaskBlock);
  g_transitionMaskBlock = nullptr;
  g_transitionMask = nullptr;
}

void FreeChatWindowMask() {
  std::free(g_chatWindowMaskAlloc);
  g_chatWindowMaskAlloc = nullptr;
  g_chatWindowMask = nullptr;
}

// Everything of the fixed pictures' loading that a failure on the way leaves loaded.
void FreeEarlyPictures() {
  FreeGameStartPictures();
  FreeTransitionMask();
  FreeChatWindowMask();
  FreeMessageTextCoverage();
  FreeWindowPictures();
  FreeWindowSkin();
}

// Plane 0 at the texture size of the display settings, then the fixed planes.
bool CreateFixedPlanes() {
  StartupConfig startup;
  ReadStartupConfig(&startup);
  int width = static_cast<int>(startup.textureWidth), height = static_cast<int>(startup.textureHeight);
  if (width <= 0 || height <= 0) width = height = 1024;
  if (!CreatePlane(0, width, height)) return false;
  for (const PlaneSpec& s : kFixedPlanes)
    if (!CreatePlane(s.plane, s.width, s.height)) return false;
  return true;
}

// The second transition rule and the weather masks with their work buffers.
bool LoadWeatherAndRuleMasks() {
  GameStartPictures& p = g_gameStartPictures;
  if (!LoadMask("SaveEf.msk", &p.saveEffectRule) || !LoadMask("snow.msk", &p.snowMask) ||
      !LoadMask("rain.msk", &p.rainMask) || !LoadMask("rain3.msk", &p.rain3Mask) ||
      !LoadMask("sun.msk", &p.sunMask))
    return false;
  static const char* const kSakura[3] = {"sakura_l.msk", "sakura_m.msk", "sakura_s.msk"};
  for (int i = 0; i < 3; ++i) {
    if (!LoadMask(kSakura[i], &p.sakuraMasks[i])) return false;
    const MaskBuffer& m = p.sakuraMasks[i];
    if (!AllocBuffer(&p.sakuraWork[i], size_t(m.width) * size_t(m.height), m.width, m.height)) return false;
  }
  // The sheets must be the sizes their frames need; each work buffer is its sheet's size.
  if (!CheckWeatherPictures()) return false;
  const MaskBuffer* sheets[3] = {&p.snowMask, &p.rainMask, &p.rain3Mask};
  for (int i = 0; i < 3; ++i)
    if (!AllocBuffer(&p.weatherWork[i], size_t(sheets[i]->width) * size_t(sheets[i]->height),
                     sheets[i]->width, sheets[i]->height))
      return false;
  return true;
}

// Every frame of the system menu with its mask, and its hit map. A picture without frames fails.
bool LoadSystemMenuPictures() {
  GameStartPictures& p = g_gameStartPictures;
  const char* archive = FindImageArchive("sysmenu.zok");
  int frames = GetZokFrameCount(archive, "sysmenu.zok");
  if (frames <= 0) return false;
  if (frames > kSystemMenuMaxFrames) frames = kSystemMenuMaxFrames;
  for (int k = 1; k <= frames; ++k) {
    int bits = 0;
    if (!LoadImageToPlaneWithInfo("sysmenu.zok", kSystemMenuFirstPlane - 1 + k, k, &p.systemMenuFrames[k - 1],
                                  &bits, archive))
      return false;
    p.systemMenuFrameCount = k;
  }
  for (int k = 1; k <= frames; ++k)
    if (!LoadMask("sysmenu.msk", &p.systemMenuMasks[k - 1], k)) return false;
  return LoadMask("sysmnip.msk", &p.systemMenuHitMap);
}

bool LoadChatWindowMask() {
  FreeChatWindowMask();
  int w = 0, h = 0;
  return LoadMaskImage(FindImageArchive("chatwnd.msk"), "chatwnd.msk", 1, &g_chatWindowMaskAlloc,
                       &g_chatWindowMask, &w, &h) != 0;
}

// The first frames of the fixed pictures and masks, and the fog effect's mask, in the order game
// start loads them: decoded on helper threads from before the devices are set up, so that the loads
// mostly find them ready (a hint only: a load not named here, or one of another skin, decodes as
// always).
struct DecodedAhead {
  const char* name;
  bool mask;
  const char* archive = nullptr;  // where its load reads it; null: where FindImageArchive finds it
  bool checkOnly = false;         // a plane made on first use: the start only checks it
};
constexpr DecodedAhead kDecodedAheadAfterSkin[] = {
    {"SaveEf.msk", true},
    {"snow.msk", true},
    {"rain.msk", true},
    {"rain3.msk", true},
    {"sun.msk", true},
    {"sakura_l.msk", true},
    {"sakura_m.msk", true},
    {"sakura_s.msk", true},
    {"clkwait.msk", true},
    {"novel.zok", false, nullptr, true},
    {"novel.msk", true},
    {"sysmenu.zok", false},
    {"sysmenu.msk", true},
    {"sysmnip.msk", true},
    {"tdfilt.zok", false, nullptr, true},
    {"tdfilt.msk", true},
    {"new.zok", false},
    {"new.msk", true},
    {"chatwnd.zok", false},
    {"fog.msk", true},
    {"chatwnd.msk", true},
    {"fog.msk", true, "chip.arc"},
};

// The helpers begun by BeginGameStartLoads; null once game start took what it needed.
std::unique_ptr<PicturesDecodedAhead> g_startAhead;
StartDecodeAheadUse g_startAheadUse;

void BeginDecodingAhead() {
  if (g_startAhead) return;
  struct Named {
    std::string name;
    bool mask;
    const char* archive;
    bool checkOnly;
  };
  std::vector<Named> named;
  auto add = [&](std::string name, bool mask, const char* archive = nullptr, bool checkOnly = false) {
    named.push_back(Named{std::move(name), mask, archive, checkOnly});
  };
  // The noise picture packs worst and is the slowest to decode: begun first, it is ready when its
  // check comes late in the start.
  add("chatns.zok", false, nullptr, true);
  for (const PictureSpec& s : kSystemPictures) add(s.name, false, nullptr, s.deferred);
  const int skin = g_gameConfig[ConfigIndex::WindowSkin];
  add("WinBase" + std::to_string(skin) + ".zok", false);
  add("WinBase" + std::to_string(skin) + ".msk", true);
  add("Winip" + std::to_string(skin) + ".msk", true);
  for (int k = 0; k < 3; ++k) {
    const std::string choice = "SelWnd" + std::to_string(skin) + std::to_string(k);
    add(choice + ".zok", false);
    add(choice + ".msk", true);
  }
  for (const DecodedAhead& d : kDecodedAheadAfterSkin) add(d.name, d.mask, d.archive, d.checkOnly);
  std::vector<AheadPicture> ahead;
  for (const Named& n : named)
    ahead.push_back(AheadPicture{n.name.c_str(), n.archive ? n.archive : FindImageArchive(n.name.c_str()),
                                 n.mask, n.checkOnly});
  // Three beside the main thread and the scene-replay screen's check: with two the main thread still
  // waited for a picture or two; their heaps keep nothing once they end (blocks of a megabyte and
  // more are mapped on their own).
  const int processors = int(std::thread::hardware_concurrency());
  const int helpers = processors > 0 && processors <= 3 ? 1 : (processors <= 4 ? 2 : 3);
  g_startAhead = std::make_unique<PicturesDecodedAhead>(ahead.data(), int(ahead.size()), helpers);
  g_startAheadUse = StartDecodeAheadUse{int(ahead.size()), 0};
}

// The planes, pictures, masks and buffers of game start; any failure fails start-up.
bool LoadFixedPictures() {
  if (!CreateFixedPlanes()) return false;
  for (const PictureSpec& s : kSystemPictures)
    if (!(s.deferred ? DeferPicture(s.name, s.plane) : LoadPicture(s.name, s.plane))) return false;
  std::memset(&g_messageWindowSkin, 0, sizeof g_messageWindowSkin);
  // A skin this game folder lacks (a settings file from elsewhere) falls back to skin 0.
  if (!LoadWindowSkin(g_gameConfig[ConfigIndex::WindowSkin])) {
    if (g_gameConfig[ConfigIndex::WindowSkin] == 0 || !LoadWindowSkin(0)) return false;
    std::fprintf(stderr, "morowa: window skin %d is missing; skin 0 is used\n",
                 int(g_gameConfig[ConfigIndex::WindowSkin]));
    g_gameConfig[ConfigIndex::WindowSkin] = 0;
  }
  if (!AllocMessageTextCoverage()) return false;
  FreeTransitionMask();
  g_transitionMask = AllocZeroedAlignedBuffer(kTransitionMaskBytes, &g_transitionMaskBlock);
  if (g_transitionMask == nullptr) return false;
  if (!LoadWeatherAndRuleMasks()) return false;
  // The novel dim layer and the click-wait icon's mask.
  if (!LoadWindowPictures()) return false;
  if (!AllocBuffer(&g_gameStartPictures.novelTextCoverage, kNovelCoverageBytes, 1024, 768)) return false;
  if (!LoadSystemMenuPictures()) return false;
  GameStartPictures& p = g_gameStartPictures;
  // The menu backdrop, the colour plane and the noise picture are drawn only by some screens and
  // effects: checked here, they take their memory when first drawn.
  if (!DeferPicture("tdfilt.zok", kMenuBackdropPlane) || !LoadMask("tdfilt.msk", &p.menuBackdropMask))
    return false;
  if (!LoadPicture("new.zok", kNewBadgePlane) || !LoadMask("new.msk", &p.newBadgeMask)) return false;
  if (!DeferFilledPlane(kColourPlane, kColourPlaneWidth, kColourPlaneHeight, kColourPlaneFill)) return false;
  if (!DeferPicture("chatns.zok", kNoisePlane) || !LoadPicture("chatwnd.zok", kChatWindowPlane)) return false;
  return LoadMask("fog.msk", &p.fogMask) && LoadChatWindowMask();
}

// Every game-state record back to its start.
void ClearGameState() {
  ResetScriptMachine();  // no body, empty call stack, the 3,000 variables, no lock
  std::memset(g_readMessageCounts, 0, sizeof g_readMessageCounts);
  std::memset(g_seenChoiceCounts, 0, sizeof g_seenChoiceCounts);
  // A system save gives every read flag. Only without one are they zeroed, in a way that leaves the
  // untouched pages unmapped: zeroing first that way maps them read-only, and the save's copy then
  // takes a write fault a page, each flushing every processor's TLB while the helpers run.
  if (!ReadSystemSave()) platform::ZeroBytes(&g_readFlags, sizeof g_readFlags);

  // The skin just loaded stays recorded, so that a save names the skin that is shown.
  const int32_t skin = g_messageState.skin;
  std::memset(&g_messageState, 0, sizeof g_messageState);
  g_messageState.fontPercent = 100;
  g_messageState.skin = skin;
  std::memset(&g_choices, 0, sizeof g_choices);
  g_scriptTimer = ScriptTimer{};
  g_transition = TransitionState{};
  g_transition.pageShown = kPageA;
  g_transition.pageComposing = kPageB;
  g_layerMoveClock = LayerClock{};
  g_layerZoomClock = LayerClock{};
  std::memset(&g_scriptCallStack, 0, sizeof g_scriptCallStack);
  platform::ZeroBytes(g_animSlots, sizeof g_animSlots);
  for (LayerRecord& layer : g_layers) {
    std::free(layer.maskAlloc);
    std::free(layer.transformMaskAlloc);
    layer = LayerRecord{};
    layer.scaleX = layer.scaleY = 1.0;
  }
  std::memset(g_keyLatch, 0, sizeof g_keyLatch);
  ClearWeatherState();
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
  TestSeamSeed(&seed);
  platform::SeedRandom(seed);
  ClearBacklog();

  const int newest = FindNewestSave(0, 0);  // the manual and quick slots alike
  int quick = 0;
  for (int slot = 101; slot <= 105; ++slot)
    if (SaveSlotExists(slot, 0)) quick = 1;
  SetSaveLoadScreenStart(newest > 0 ? (newest - 1) / 10 : 0, quick, AnySaveExists());

  std::memset(g_seChannels, 0, sizeof g_seChannels);
  g_autoMode = AutoMode{};
  std::free(g_insetFrame.maskAlloc);
  g_insetFrame = InsetFrame{};
  std::memset(&g_novelPage, 0, sizeof g_novelPage);
  std::free(g_layerPicture.maskAlloc);
  g_layerPicture = LayerPicture{};
  for (ObjectPicture& o : g_objectPictures) {
    std::free(o.maskAlloc);
    o = ObjectPicture{};
  }
  ClearPendingRequests();  // the script lock goes off with them
  ClearLipSync();
  std::memset(&g_scriptVm, 0, sizeof g_scriptVm);
}

// The long-lived objects, in their order.
bool CreateLongLivedObjects(platform::Window* window) {
  if (!CreateEffectManager() || !CreateTicker(kTickerPlane) || !InitD3DEffectState()) return false;
  AddGlyphCacheFace(GetConfiguredFaceName());
  if (g_glyphCache == nullptr) return false;
  if (!CreateFogEffect() || !LoadKeywordDictionary("tips.dat") || !CreatePanTable("pan.dat") ||
      !CreateFairyEffect())
    return false;
  StartupConfig startup;
  ReadStartupConfig(&startup);
  int width = static_cast<int>(g_fullscreen ? startup.fullscreenWidth : startup.windowWidth);
  int height = static_cast<int>(g_fullscreen ? startup.fullscreenHeight : startup.windowHeight);
  // A window placed smaller than the settings ask, to fit its screen, shows the picture scaled to
  // the client area it has, as the back buffer is.
  if (!g_fullscreen && g_clientSize.width > 0 && g_clientSize.height > 0)
    width = g_clientSize.width, height = g_clientSize.height;
  DisplayScaler* scaler = CreateDisplayScaler(static_cast<int>(startup.stretchMode), width, height);
  if (scaler == nullptr) return false;
  RecalcDisplayScaling(scaler);
  Mixer* mixer = new (std::nothrow) Mixer{};
  if (mixer == nullptr) return false;
  g_mixer = OpenMixer(mixer, window);
  BuildFontList();
  return ConstructHxrScreen() != 0;
}

// Why the last InitGame gave 0, in one line.
std::string g_startFailure;

// A step of game start failed: the file the resource notes name, else what the step was.
void NoteStartFailure(const char* step) {
  const std::string note = DescribeLastResourceFailure();
  g_startFailure = note.empty() ? step : note;
}

// Game start with a start file: its title names the slot.
bool LoadStartSave(const char* startName) {
  int slot = 0, kind = 0;
  if (!ParseStartSaveName(startName, &slot, &kind)) {
    g_startFailure = "start save \"" + platform::Cp932ToUtf8(startName ? startName : "") +
                     "\": its name names no save (save1 to save105, asave1 to asave5)";
    return false;
  }
  if (LoadGame(slot, kind)) return true;
  const std::string why = DescribeLoadGameFailure();
  g_startFailure = "start save " + (why.empty() ? std::to_string(slot) + ": it could not be loaded" : why);
  return false;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}

// Creates path (UTF-8) when missing; true when it is a folder afterwards.
bool EnsureFolder(const std::string& path, bool withParents) {
  std::error_code error;
  if (withParents)
    std::filesystem::create_directories(path, error);
  else
    std::filesystem::create_directory(path, error);
  return std::filesystem::is_directory(path, error);
}

}  // namespace

// ---- Save folder.

std::string FindUserSaveFolder() {
  // The user's data folder stands in for the Saved Games folder.
  std::string base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && dataHome[0] == '/')
    base = dataHome;
  else if (home != nullptr && home[0] == '/')
    base = std::string(home) + "/.local/share";
  std::string titleUtf8 = platform::Cp932ToUtf8(kWindowTitle);
  const std::string parent = base + "/" + kSaveFolderName;
  // The folder is kept as CP932: a name that does not come back from it as it was would put the
  // saves in another folder, or none.
  std::string folderCp932;
  if (!base.empty() && platform::Utf8ToCp932Exactly(parent, folderCp932) && EnsureFolder(base, true) &&
      EnsureFolder(parent, false) && EnsureFolder(parent + "/" + titleUtf8, false)) {
    folderCp932 += "/";
    folderCp932 += kWindowTitle;
    return folderCp932;
  }
  return std::string();
}

void SetupSaveFolder() {
  std::memset(g_saveFolder, 0, sizeof g_saveFolder);
  std::snprintf(g_saveExtension, sizeof g_saveExtension, "%sSave-%s", kWindowTitle, kSaveFolderName);
  std::string folderCp932 = FindUserSaveFolder();
  if (folderCp932.empty()) {
    // No usable user folder (or one that code page 932 cannot name): the game folder's own
    // "savedata", as on systems without a Saved Games folder.
    folderCp932 = std::string(g_gameFolder, ::strnlen(g_gameFolder, sizeof g_gameFolder)) + "/savedata";
    std::string disk;
    if (!platform::Cp932ToUtf8(folderCp932, disk) || !EnsureFolder(disk, false)) folderCp932.clear();
  }
  if (folderCp932.size() < sizeof g_saveFolder)
    std::memcpy(g_saveFolder, folderCp932.data(), folderCp932.size());
}

// ---- Mixer.

Mixer* OpenMixer(Mixer* mixer, platform::Window* window) {
  if (mixer == nullptr) return nullptr;
  *mixer = Mixer{};
  mixer->handle = 1;
  std::snprintf(mixer->productName, sizeof mixer->productName, "%s", "SDL audio output");
  mixer->destinations = 1;
  return mixer;
}

void CloseMixer(Mixer* mixer) {
  if (mixer != nullptr) mixer->handle = 0;
}

// ---- Start and end.

int ParseStartSaveName(const char* startName, int* slotOut, int* kindOut) {
  if (startName == nullptr) return 0;
  // The file title: what follows the last folder separator, walking characters so that a trail
  // byte 0x5C is no separator.
  const char* title = startName;
  for (const char* p = startName; *p;) {
    if (*p == '\\' || *p == '/') title = p + 1;
    p += (platform::IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0) ? 2 : 1;
  }
  char cut[kStartNameSize] = {};
  size_t n = 0;
  while (title[n] != 0 && title[n] != '.' && n + 1 < sizeof cut) {
    cut[n] = title[n];
    ++n;
  }
  int kind;
  const char* digits;
  if (StartsWithNoCase(cut, "save")) {
    kind = 0;
    digits = cut + 4;
  } else if (StartsWithNoCase(cut, "asave")) {
    kind = 1;
    digits = cut + 5;
  } else {
    return 0;
  }
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return 0;
  long slot = 0;
  for (; std::isdigit(static_cast<unsigned char>(*digits)) && slot < 100000; ++digits)
    slot = slot * 10 + (*digits - '0');
  *slotOut = static_cast<int>(slot);
  *kindOut = kind;
  return 1;
}

void BeginGameStartLoads() {
  BeginDecodingAhead();
  BeginHxrScreenCheck();
}

void EndGameStartLoads() {
  if (g_startAhead) g_startAheadUse.asked = g_startAhead->taken() + g_startAhead->decodedByTheLoad();
  g_startAhead.reset();
  DropHxrScreenCheck();  // still running only when the start failed before the screen was made
}

StartDecodeAheadUse LastStartDecodeAheadUse() { return g_startAheadUse; }

int InitGame(platform::Window* window, const char* startName, int startIsSaveFile) {
  g_startFailure.clear();
  // End-to-end tests drive the program from here on (nothing happens without their variable).
  if (!InstallTestSeam()) {
    g_startFailure = "the test seam's control file could not be used";
    return 0;
  }
  g_lastVoiceName[0] = 0;
  if (g_gameFolder[0] != 0 && !platform::ChangeDirectory(g_gameFolder)) {
    g_startFailure = "the game folder could not be entered";
    return 0;
  }
  SetupSaveFolder();
  RemoveSaveLeftovers();
  BeginGameStartLoads();
  bool made = LoadFixedPictures();
  if (made) {
    ClearGameState();
    made = CreateLongLivedObjects(window);
    if (!made) NoteStartFailure("the scene-replay screen or another game object could not be made");
  } else {
    NoteStartFailure("a system picture, mask or buffer could not be made");
    FreeEarlyPictures();
  }
  EndGameStartLoads();
  if (!made) return 0;
  if (startIsSaveFile) return LoadStartSave(startName) ? 1 : 0;
  const char* script = startName != nullptr && startName[0] != 0 ? startName : "START";
  if (!LoadScript(script)) {
    const std::string step = "its start script " + platform::Cp932ToUtf8(script) + ".zun could not be loaded";
    NoteStartFailure(step.c_str());
    return 0;
  }
  g_messageState.backdropDirty = 1;
  return 1;
}

std::string DescribeGameStartFailure() { return g_startFailure; }

void ShutdownGame() {
  WriteSystemSave();
  DestroyHxrScreen();
  FreeFontList();
  FreeNextSaveThumbnail();
  FreeFacePortrait();
  DestroyD3DEffectState();
  StartupConfig startup;
  ReadStartupConfig(&startup);
  startup.stretchMode = g_displayScaler != nullptr ? static_cast<uint32_t>(g_displayScaler->mode) : 0;
  startup.fullscreen = g_fullscreen ? 1 : 0;
  WriteStartupConfig(&startup);
  DestroyDisplayScaler();
  if (g_mixer != nullptr) {
    CloseMixer(g_mixer);
    delete g_mixer;
    g_mixer = nullptr;
  }
  DestroyFairyEffect();
  DestroyPanTable();
  DestroyKeywordDictionary();
  DestroyFogEffect();
  DestroyGlyphCaches();
  DestroyTicker();
  DestroyEffectManager();

  FreeScreenPictures();
  FreeScreenFrame();
  FreeWeatherMask();
  for (LayerRecord& layer : g_layers) {
    std::free(layer.maskAlloc);
    std::free(layer.transformMaskAlloc);
    layer.maskAlloc = layer.mask = nullptr;
    layer.transformMaskAlloc = layer.transformMask = nullptr;
  }
  std::free(g_layerPicture.maskAlloc);
  g_layerPicture.maskAlloc = g_layerPicture.mask = nullptr;
  for (ObjectPicture& o : g_objectPictures) {
    std::free(o.maskAlloc);
    o.maskAlloc = o.mask = nullptr;
  }
  std::free(g_insetFrame.maskAlloc);
  g_insetFrame.maskAlloc = g_insetFrame.mask = nullptr;
  FreeEarlyPictures();
  UnloadScript();
}

// ---- The game clock.

namespace {

// When the last pause of the game clock ended (valid once one has ended).
bool g_gameClockResumedOnce = false;
uint32_t g_gameClockResumedAt = 0;

void ShiftTimersBy(uint32_t d, bool effects) {
  if (g_scriptTimer.running && !g_scriptTimer.expired) g_scriptTimer.endMs += d;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (!g_layers[layer].visible) continue;
    for (AnimationTrackState& track : g_animSlots[layer].trackStates)
      if (track.running) track.startMs += d;
  }
  if (g_layerMoveClock.active) g_layerMoveClock.startMs += d;
  if (g_layerZoomClock.active) g_layerZoomClock.startMs += d;
  if (g_insetFrame.scrolling) g_insetFrame.scrollStartMs += d;
  if (g_insetFrame.moving) g_insetFrame.moveStartMs += d;
  ShiftOverlayPictureFade(d);
  if (g_transition.active) g_transition.startMs += d;
  if (effects) ShiftEffectTimers(d);
  if (g_autoMode.on && g_autoMode.waitStarted) g_autoMode.waitStartMs += d;
  ShiftWeatherSpawnTimes(d);
}

// Of the intervalMs that end now, the part the game clock's pause covers: its resume shifts (or
// shifted) the timers by that part already.
uint32_t PartCoveredByClockPause(uint32_t intervalMs) {
  if (!g_gameClockPaused && !g_gameClockResumedOnce) return 0;
  const uint32_t now = platform::NowMs();
  const uint32_t beganAgo = now - g_gameClockPauseStart;
  const uint32_t endedAgo = g_gameClockPaused ? 0 : now - g_gameClockResumedAt;
  if (endedAgo >= intervalMs || endedAgo > beganAgo) return 0;
  return std::min(intervalMs, beganAgo) - endedAgo;
}

}  // namespace

void PauseGameClock() {
  if (g_gameClockPaused) return;
  if (g_movieMode == 3 || g_movieMode == 4) PauseMovie();
  FreezeEffectAnimations(1);
  g_gameClockPauseStart = platform::NowMs();
  g_gameClockPaused = 1;
}

void ResumeGameClock(uint32_t extraMs) {
  if (!g_gameClockPaused) return;
  if (g_movieMode == 3 || g_movieMode == 4) ResumeMovie();
  const uint32_t now = platform::NowMs();
  // The effect animations stood frozen: their thaw moves them on.
  ShiftTimersBy(now - g_gameClockPauseStart + extraMs, false);
  FreezeEffectAnimations(0);
  g_gameClockPaused = 0;
  g_gameClockResumedOnce = true;
  g_gameClockResumedAt = now;
}

void ShiftRunningTimers(uint32_t intervalMs, uint32_t extraMs) {
  // The window's inactive pause may overlap a pause of the game clock; that time is shifted once.
  const uint32_t covered = PartCoveredByClockPause(intervalMs);
  ShiftTimersBy(intervalMs - covered + extraMs, true);
}
