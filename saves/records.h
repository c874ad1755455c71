// What a slot file stores, block by block, and where each record is defined. Each owner keeps its
// record's size on disk beside it (a k...FileSize constant or its writer) and writes and reads it
// field by field; the saves only put the blocks in this order. Sizes are bytes on disk.
//
//  #   record                                         owner                            size
//  1   save serial (the clock at saving)              saves                               4
//  2   script name (first 17 of 20 bytes)             script/script.h  g_scriptVm        17
//  3   program-counter offset                         script/script.h                     4
//  4   ScriptCallStack                                script/script.h                   228
//  5   g_windowShownInNovel                           text/window.h                       4
//  6   MessageState                                   text/message.h                 15,384
//  7   ChoiceTable                                    script/messages.h               6,580
//  8   BgmState g_bgmState                            script/sound_instructions.h       272
//  9   g_planeImageSets (6 words)                     script/scene_instructions.h        24
// 10   LayerRecord + AnimationSlot, 7 times           scene/scene.h        7 x (336 + 126,832)
// 11   InsetFrame                                     scene/scene.h                     172
// 12   SeChannel, 5 times                             devices/sound/sound_channels.h 5 x 56
// 13   RuleImage g_ruleImage                          display/transition.h               28
// 14   WeatherState                                   scene/weather.h (to come)       9,312
// 15   layer-redraw flags (7 words)                   display/transition.h               28
// 16   Backlog                                        text/backlog.h              1,143,820
// 17   HotspotMap                                     screens/hotspot_map.h (to come) 1,476
// 18   OverlayPicture                                 scene/face_portrait.h (to come)    76
// 19   face portrait                                  scene/face_portrait.h (to come)    32
// 20   ScreenEffect                                   scene/screen_effects.h          1,060
// 21   g_layerZoomPivot                               script/scene_instructions.h         4
// 22   ScreenFlash                                    scene/screen_effects.h             28
// 23   g_spriteZoomCentre, g_backgroundZoomCentre,    scene/scene.h                  3 x 8
//      g_backgroundZoomTarget
// 26   NovelPage                                      text/novel_page.h                  32
// 27   g_movieMode                                    devices/movie/movie.h               4
// 28   movie position (100 ns units)                  devices/movie/movie.h (to come)     8
// 29   movie name                                     devices/movie/movie.h (to come)    13
// 30   LayerPicture                                   scene/scene.h                      36
// 31   play time of this run                          script/timers.h  g_playTime         4
// 32   TargetMarker, 6 times                          scene/overlays.h (to come)     6 x 16
// 33   g_layerMoveClock (elapsed, not start)          scene/scene.h                      24
// 34   g_layerZoomClock (elapsed, not start)          scene/scene.h                      24
// 35   ObjectPicture, 6 times                         scene/scene.h                  6 x 44
// 36   effect animations, ticker, fog effect          scene/effect_animations.h,      1,279
//      (947 + 296 + 36; zeros for one absent)         scene/overlays.h, scene/fog_fairy.h
// 37   g_saveDisabled                                 script/script.h                     4
// 38   reserved, 0                                    saves                               4
// 39   script variables 0..999 (int16)                script/script.h                 2,000
// 40   g_sceneTitle (first 78 bytes)                  script/scene_instructions.h        78
//
// The next-save thumbnail belongs to the saves.
#pragma once
