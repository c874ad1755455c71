# The demo's pictures, drawn and packed by morowa-kit (included by build_game.cmake):
#   LCHIP.ARC   BG01l.zok (the title's sky), BG02l.zok (a room): backgrounds
#   Chip_a.arc  a01.zok / a01.msk: the first character; Chip_b.arc  b01.zok / b01.msk: the second
#   CHIP.ARC    every picture that game start loads: the message window skin 0 (WinBase0, its masks,
#               the hit map Winip0, the choice rows SelWnd00..02), the click-wait icon, the transition
#               rule SaveEf, the novel dim layer, the system menu, the menu backdrop, the "new" badge,
#               the chat window and noise pictures and the fog mask; the weather sheets come from
#               features/weather.cmake
set(PIC ${OUT}.work/pictures)
file(MAKE_DIRECTORY ${PIC})

# draw(NAME WIDTH HEIGHT OP...): PIC/NAME.png
function(draw name)
  kit(draw ${PIC}/${name}.png ${ARGN})
endfunction()

# zok(OUT [--mask] [--x N --y N] NAME...): the pictures PIC/NAME.png as frames of PIC/OUT.
function(zok out)
  set(args)
  foreach(a ${ARGN})
    if(a MATCHES "^--" OR a MATCHES "^-?[0-9]+$")
      list(APPEND args ${a})
    else()
      list(APPEND args ${PIC}/${a}.png)
    endif()
  endforeach()
  kit(zok encode ${PIC}/${out} ${args})
endfunction()

# A picture of one frame and its mask drawn from the same shapes: NAME.zok and NAME.msk.
function(picture name w h colourOps maskOps)
  draw(${name}_c ${w} ${h} ${colourOps})
  draw(${name}_m ${w} ${h} ${maskOps})
  zok(${name}.zok ${name}_c)
  zok(${name}.msk --mask ${name}_m)
endfunction()

# ---- Backgrounds (1024 x 768).
draw(BG01l 1024 768 vgrad=203a78,f0a070 circle=780,560,120,ffe0a0 circle=780,560,90,fff4d0
     rect=0,640,1024,128,304028 rect=0,632,1024,8,405834 noise=11,6)
zok(BG01l.zok BG01l)
draw(BG02l 1024 768 vgrad=d8c8a8,8c7860 rect=0,520,1024,248,6c5438 rect=0,516,1024,6,4a3a26
     rect=120,120,300,240,a0c8e8 rect=130,130,135,105,c8e4f8 rect=275,130,135,105,c8e4f8
     rect=130,245,135,105,c8e4f8 rect=275,245,135,105,c8e4f8 rect=660,200,220,320,7a5a3a
     rect=672,212,196,140,8a6a48 noise=23,5)
zok(BG02l.zok BG02l)

# ---- Sprites (400 x 600): a figure drawn as a disc head over a body, its mask the same shapes.
set(FIGURE_MASK fill=000000 circle=200,130,90,ffffff rect=90,220,220,380,ffffff circle=200,236,40,ffffff)
draw(a01_c 400 600 fill=000000 rect=90,220,220,380,c04858 rect=110,240,180,360,d86070
     circle=200,236,40,f0d0b8 circle=200,130,90,3a2418 circle=200,150,70,f4dcc8
     circle=172,140,8,302020 circle=228,140,8,302020 rect=180,185,40,6,c05050)
draw(a01_m 400 600 ${FIGURE_MASK})
zok(a01.zok a01_c)
zok(a01.msk --mask a01_m)
draw(b01_c 400 600 fill=000000 rect=90,220,220,380,3858a8 rect=110,240,180,360,4870c8
     circle=200,236,40,f0d0b8 circle=200,130,90,d0b060 circle=200,150,70,f4dcc8
     circle=172,140,8,203040 circle=228,140,8,203040 rect=182,185,36,6,a04848)
draw(b01_m 400 600 ${FIGURE_MASK})
zok(b01.zok b01_c)
zok(b01.msk --mask b01_m)

# ---- Message window skin 0 ("WinBase0": 49 frames; "Winip0.msk": button hit codes).
# Frame 1 the base (1024 x 190), 2..9 buttons 1..8 disabled, 10..17 normal, 18..25 hovered,
# 26..28 the On pictures of buttons 1, 3 and 6, 35 the overlay under a choice, 49 the name box;
# frames 29..34 and 36..48 are not read and stay 8 x 8.
draw(win_base 1024 190 vgrad=1c2a50,0c1430 rect=0,0,1024,3,8098d0 rect=0,187,1024,3,405078)
draw(win_base_m 1024 190 fill=c0c0c0 rect=0,0,1024,3,ffffff rect=0,187,1024,3,ffffff)
draw(btn_disabled 56 20 fill=404040 rect=2,2,52,16,585858)
draw(btn_normal 56 20 fill=304880 rect=2,2,52,16,4868b0)
draw(btn_hover 56 20 fill=5878c8 rect=2,2,52,16,88a8f0)
draw(btn_on 56 20 fill=a07020 rect=2,2,52,16,f0c048)
draw(btn_m 56 20 fill=ffffff)
draw(filler 8 8 fill=000000)
draw(filler_m 8 8 fill=000000)
draw(choice_overlay 1024 190 fill=000000)
draw(choice_overlay_m 1024 190 fill=606060)
draw(name_box 304 40 hgrad=405898,1c2a50 rect=0,38,304,2,8098d0)
draw(name_box_m 304 40 fill=e0e0e0)

set(BUTTON_X 560 616 672 728 784 840 896 952)
set(BUTTON_Y 164)
function(button_frames var picture)
  set(frames)
  foreach(x ${BUTTON_X})
    list(APPEND frames --x ${x} --y ${BUTTON_Y} ${picture})
  endforeach()
  set(${var} ${frames} PARENT_SCOPE)
endfunction()
# The On pictures of buttons 1 (skip), 3 (auto) and 6 (quick save).
list(GET BUTTON_X 0 ON_X1)
list(GET BUTTON_X 2 ON_X3)
list(GET BUTTON_X 5 ON_X6)
set(SKIN_UNUSED_6 filler filler filler filler filler filler)
set(SKIN_UNUSED_13 ${SKIN_UNUSED_6} ${SKIN_UNUSED_6} filler)
foreach(kind colour mask)
  if(kind STREQUAL "colour")
    set(s "")
    set(base win_base)
    set(overlay choice_overlay)
    set(namebox name_box)
    set(fill filler)
  else()
    set(s "_m")
    set(base win_base_m)
    set(overlay choice_overlay_m)
    set(namebox name_box_m)
    set(fill filler_m)
  endif()
  if(kind STREQUAL "colour")
    button_frames(DIS btn_disabled)
    button_frames(NOR btn_normal)
    button_frames(HOV btn_hover)
    set(ON_PICTURE btn_on)
  else()
    button_frames(DIS btn_m)
    button_frames(NOR btn_m)
    button_frames(HOV btn_m)
    set(ON_PICTURE btn_m)
  endif()
  string(REPLACE "filler" "${fill}" UNUSED_6 "${SKIN_UNUSED_6}")
  string(REPLACE "filler" "${fill}" UNUSED_13 "${SKIN_UNUSED_13}")
  set(frames_${kind}
      --x 0 --y 0 ${base} ${DIS} ${NOR} ${HOV}
      --x ${ON_X1} --y ${BUTTON_Y} ${ON_PICTURE} --x ${ON_X3} ${ON_PICTURE} --x ${ON_X6} ${ON_PICTURE}
      --x 0 --y 0 ${UNUSED_6} ${overlay} ${UNUSED_13}
      --x 16 --y 0 ${namebox})
endforeach()
zok(WinBase0.zok ${frames_colour})
zok(WinBase0.msk --mask ${frames_mask})

set(HIT_OPS fill=000000)
set(code 1)
foreach(x ${BUTTON_X})
  list(APPEND HIT_OPS rect=${x},${BUTTON_Y},56,20,0${code}0${code}0${code})
  math(EXPR code "${code} + 1")
endforeach()
draw(win_hit 1024 190 ${HIT_OPS})
zok(Winip0.msk --mask win_hit)

# Choice rows (532 x 49): normal, highlighted, decided.
draw(row_m 532 49 fill=d8d8d8 rect=0,0,532,2,ffffff rect=0,47,532,2,ffffff)
draw(row0 532 49 hgrad=18244a,2c4078 rect=0,0,532,2,6078b8 rect=0,47,532,2,6078b8)
draw(row1 532 49 hgrad=3c5cb0,6890e8 rect=0,0,532,2,c0d0ff rect=0,47,532,2,c0d0ff)
draw(row2 532 49 hgrad=b07830,e8b060 rect=0,0,532,2,fff0c0 rect=0,47,532,2,fff0c0)
foreach(n 0 1 2)
  zok(SelWnd0${n}.zok row${n})
  zok(SelWnd0${n}.msk --mask row_m)
endforeach()

# ---- Click-wait icon: 8 cells of 28 x 30, a dot that bobs.
set(CLICK_OPS fill=000000)
set(CLICK_MASK_OPS fill=000000)
foreach(cell 0 1 2 3 4 5 6 7)
  math(EXPR cx "28 * ${cell} + 14")
  if(cell LESS 4)
    math(EXPR cy "10 + 2 * ${cell}")
  else()
    math(EXPR cy "24 - 2 * ${cell}")
  endif()
  list(APPEND CLICK_OPS circle=${cx},${cy},8,f0e0a0)
  list(APPEND CLICK_MASK_OPS circle=${cx},${cy},8,ffffff)
endforeach()
picture(clkwait 224 30 "${CLICK_OPS}" "${CLICK_MASK_OPS}")

# ---- Screens and effects.
draw(SaveEf_m 1024 768 hgrad=000000,ffffff)
zok(SaveEf.msk --mask SaveEf_m)
picture(novel 1024 768 "fill=000000" "fill=a0a0a0")
picture(tdfilt 1024 768 "fill=000010" "fill=808080")
picture(new 48 20 "fill=c02020;rect=2,2,44,16,f04040" "fill=ffffff")
draw(chatns_c 1024 768 fill=808080 noise=7,60)
zok(chatns.zok chatns_c)
picture(chatwnd 272 288 "vgrad=304060,101828;rect=8,8,256,272,182438" "fill=e0e0e0")
draw(fog_m 800 600 fill=606060 noise=5,50)
zok(fog.msk --mask fog_m)

# System menu: frame 1 the panel (228 x 400); 2..7 items 1..6; 8 and 9 item 4's variants;
# 10..17 the same hovered; 18 and 19 Save and Load greyed. Hit map: item numbers over the panel.
draw(menu_panel 228 400 vgrad=283860,101830 rect=0,0,228,3,8098d0 rect=0,397,228,3,8098d0)
draw(menu_item 200 44 fill=304880 rect=2,2,196,40,4868b0)
draw(menu_item_hover 200 44 fill=5878c8 rect=2,2,196,40,88a8f0)
draw(menu_item_grey 200 44 fill=404040 rect=2,2,196,40,585858)
draw(menu_panel_m 228 400 fill=e0e0e0)
draw(menu_item_m 200 44 fill=ffffff)
set(MENU_Y 40 100 160 220 280 340)
list(GET MENU_Y 3 ITEM4_Y)
list(GET MENU_Y 0 SAVE_Y)
list(GET MENU_Y 1 LOAD_Y)
foreach(kind colour mask)
  if(kind STREQUAL "colour")
    set(panel menu_panel)
    set(item menu_item)
    set(hover menu_item_hover)
    set(grey menu_item_grey)
  else()
    set(panel menu_panel_m)
    set(item menu_item_m)
    set(hover menu_item_m)
    set(grey menu_item_m)
  endif()
  set(menu_${kind} --x 0 --y 0 ${panel})
  foreach(y ${MENU_Y})
    list(APPEND menu_${kind} --x 14 --y ${y} ${item})
  endforeach()
  list(APPEND menu_${kind} --y ${ITEM4_Y} ${item} ${item})
  foreach(y ${MENU_Y})
    list(APPEND menu_${kind} --y ${y} ${hover})
  endforeach()
  list(APPEND menu_${kind} --y ${ITEM4_Y} ${hover} ${hover} --y ${SAVE_Y} ${grey} --y ${LOAD_Y} ${grey})
endforeach()
zok(sysmenu.zok ${menu_colour})
zok(sysmenu.msk --mask ${menu_mask})
set(MENU_HIT fill=000000)
set(code 1)
foreach(y ${MENU_Y})
  list(APPEND MENU_HIT rect=14,${y},200,44,0${code}0${code}0${code})
  math(EXPR code "${code} + 1")
endforeach()
draw(menu_hit 228 400 ${MENU_HIT})
zok(sysmnip.msk --mask menu_hit)

# ---- Archives.
list(APPEND LCHIP_MEMBERS ${PIC}/BG01l.zok ${PIC}/BG02l.zok)
list(APPEND CHIP_A_MEMBERS ${PIC}/a01.zok ${PIC}/a01.msk)
list(APPEND CHIP_B_MEMBERS ${PIC}/b01.zok ${PIC}/b01.msk)
set(SYSTEM_PICTURES
    WinBase0.zok WinBase0.msk Winip0.msk SelWnd00.zok SelWnd00.msk SelWnd01.zok SelWnd01.msk SelWnd02.zok
    SelWnd02.msk clkwait.zok clkwait.msk SaveEf.msk novel.zok novel.msk tdfilt.zok tdfilt.msk new.zok new.msk
    chatns.zok chatwnd.zok chatwnd.msk fog.msk sysmenu.zok sysmenu.msk sysmnip.msk)
list(TRANSFORM SYSTEM_PICTURES PREPEND ${PIC}/)
list(APPEND CHIP_MEMBERS ${SYSTEM_PICTURES})
