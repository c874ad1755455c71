# The backlog, the settings screen and the glossary (every hit region is listed in ../README.md),
# and the glossary's "tips.dat" packed from ../tips.txt into the game folder.

# hit(VAR CODE X Y W H): appends a hit-map rectangle of code CODE to VAR.
function(hit var code x y w h)
  math(EXPR c "${code}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${c}" 2 -1 c)
  string(LENGTH "${c}" n)
  if(n LESS 2)
    set(c "0${c}")
  endif()
  set(${var} ${${var}} rect=${x},${y},${w},${h},${c}${c}${c} PARENT_SCOPE)
endfunction()

# button(NAME W H COLOUR INNER): a plain button picture, its inside in INNER, and its opaque mask.
function(button name w h colour inner)
  math(EXPR iw "${w} - 4")
  math(EXPR ih "${h} - 4")
  draw(${name} ${w} ${h} fill=${colour} rect=2,2,${iw},${ih},${inner})
  draw(${name}_m ${w} ${h} fill=ffffff)
endfunction()

# ---- Backlog: blog.zok 1 the page, 2/3 up and down, 4/5 hovered, 6/7 greyed, 8/9 close and
# hovered, 10 the scroll-bar track; NmBase.zok the voice icon (normal and hovered cells).
draw(blog_base 1024 768 vgrad=182848,080c20 rect=100,14,836,690,101a34 rect=100,14,836,2,6878b0
     rect=100,702,836,2,6878b0)
draw(blog_base_m 1024 768 fill=d8d8d8)
button(blog_up 40 32 304880 4868b0)
button(blog_up_h 40 32 5878c8 88a8f0)
button(blog_up_g 40 32 404040 585858)
button(blog_close 110 44 304880 4868b0)
button(blog_close_h 110 44 5878c8 88a8f0)
draw(blog_track 30 600 fill=203050 rect=13,0,4,600,405078)
draw(blog_track_m 30 600 fill=ffffff)
zok(blog.zok --x 0 --y 0 blog_base --x 945 --y 22 blog_up --y 664 blog_up --y 22 blog_up_h --y 664 blog_up_h
    --y 22 blog_up_g --y 664 blog_up_g --x 880 --y 712 blog_close blog_close_h --x 950 --y 60 blog_track)
zok(blog.msk --mask blog_base_m blog_up_m blog_up_m blog_up_h_m blog_up_h_m blog_up_g_m blog_up_g_m
    blog_close_m blog_close_h_m blog_track_m)
set(blog_hit fill=000000)
hit(blog_hit 1 945 22 40 32)
hit(blog_hit 2 945 664 40 32)
hit(blog_hit 3 950 60 30 600)
hit(blog_hit 4 880 712 110 44)
foreach(r RANGE 0 18)
  math(EXPR y "22 + 35 * ${r}")
  math(EXPR code "5 + ${r}")
  hit(blog_hit ${code} 110 ${y} 820 35)
endforeach()
draw(blog_hit 1024 768 ${blog_hit})
zok(blogip.msk --mask blog_hit)
draw(NmBase_c 60 30 fill=000000 rect=6,10,8,10,90a8d8 rect=14,6,6,18,90a8d8 rect=36,10,8,10,f0e0a0
     rect=44,6,6,18,f0e0a0)
draw(NmBase_m 60 30 fill=000000 rect=6,10,8,10,ffffff rect=14,6,6,18,ffffff rect=36,10,8,10,ffffff
     rect=44,6,6,18,ffffff)
zok(NmBase.zok NmBase_c)
zok(NmBase.msk --mask NmBase_m)

# ---- Settings: cfgbg.zok 1 the page (slider tracks drawn in), 2 the exchanged-buttons sign, 3 the
# add-on packs' panel, 4 the opacity sample, 5/6 back, 7/8 quit, 9..12 the option looks (normal,
# hovered, selected, unavailable) at (200, 130), 13 text-speed, 14 auto-speed, 15 opacity knobs,
# 16..19 the four volume knobs, 20/21 back when opened from the title.
set(CFG_OPTIONS
    0,0,128,33 135,0,263,33 0,45,65,78 66,45,132,78 133,45,197,78 198,45,263,78 0,90,128,123
    135,90,263,123 0,295,128,328 135,295,263,328 0,450,128,483 135,450,263,483 248,498,281,528
    248,528,281,558 500,0,628,33 635,0,763,33 500,310,628,343 635,310,763,343 500,355,628,388
    635,355,763,388 500,440,628,473 635,440,763,473 500,480,628,513 635,480,763,513 500,519,628,553
    635,519,763,553 464,104,494,134 464,155,494,185 464,206,494,237 464,257,494,288)
# The item of each option rectangle, in the order above.
set(CFG_OPTION_ITEMS 1 2 3 4 5 6 7 8 11 12 14 15 16 17 18 19 28 29 30 31 32 33 34 35 36 37 20 22 24 26)
set(CFG_X 200)
set(CFG_Y 130)
set(cfg_tracks)
foreach(y 280 320 360)
  list(APPEND cfg_tracks rect=${CFG_X},${y},270,4,6878b0)
endforeach()
foreach(r RANGE 0 3)
  math(EXPR y "247 + 51 * ${r}")
  list(APPEND cfg_tracks rect=700,${y},270,4,6878b0)
endforeach()
draw(cfg_base 1024 768 vgrad=202c50,0c1028 rect=180,110,310,590,141c38 rect=640,110,350,590,141c38 ${cfg_tracks})
draw(cfg_base_m 1024 768 fill=e0e0e0)
draw(cfg_swapped 120 24 fill=a04040 rect=4,10,112,4,f0c0c0)
draw(cfg_swapped_m 120 24 fill=ffffff)
draw(cfg_addons 284 125 fill=283458)
draw(cfg_addons_m 284 125 fill=ffffff)
draw(cfg_sample 264 34 fill=1c2a50 rect=8,14,248,6,d0d8f0)
draw(cfg_sample_m 264 34 fill=ffffff)
button(cfg_back 110 44 304880 4868b0)
button(cfg_back_h 110 44 5878c8 88a8f0)
button(cfg_title 110 44 308048 48b068)
button(cfg_title_h 110 44 58c878 88f0a8)
button(cfg_quit 110 44 803030 b04848)
button(cfg_quit_h 110 44 c85858 f08888)
button(cfg_knob 22 32 d0d8f0 ffffff)
# The four looks and their colours.
set(CFG_LOOKS normal:304880 hovered:5878c8 selected:c0a040 unavailable:404040)
foreach(entry ${CFG_LOOKS})
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 look)
  list(GET entry 1 colour)
  set(ops fill=000000)
  foreach(o ${CFG_OPTIONS})
    string(REPLACE "," ";" f "${o}")
    list(GET f 0 l)
    list(GET f 1 t)
    list(GET f 2 r)
    list(GET f 3 b)
    math(EXPR w "${r} - ${l}")
    math(EXPR h "${b} - ${t}")
    list(APPEND ops rect=${l},${t},${w},${h},${colour})
  endforeach()
  draw(cfg_look_${look} 764 559 ${ops})
endforeach()
draw(cfg_look_m 764 559 fill=ffffff)
zok(cfgbg.zok --x 0 --y 0 cfg_base --x 20 --y 20 cfg_swapped --x 690 --y 565 cfg_addons --x ${CFG_X} --y 386
    cfg_sample --x 760 --y 712 cfg_back cfg_back_h --x 890 cfg_quit cfg_quit_h --x ${CFG_X} --y ${CFG_Y}
    cfg_look_normal cfg_look_hovered cfg_look_selected cfg_look_unavailable --y 266 cfg_knob --y 306 cfg_knob
    --y 346 cfg_knob --x 700 --y 233 cfg_knob --y 284 cfg_knob --y 335 cfg_knob --y 386 cfg_knob --x 760
    --y 712 cfg_title cfg_title_h)
zok(cfgbg.msk --mask cfg_base_m cfg_swapped_m cfg_addons_m cfg_sample_m cfg_back_m cfg_back_h_m cfg_quit_m
    cfg_quit_h_m cfg_look_m cfg_look_m cfg_look_m cfg_look_m cfg_knob_m cfg_knob_m cfg_knob_m cfg_knob_m
    cfg_knob_m cfg_knob_m cfg_knob_m cfg_title_m cfg_title_h_m)
set(cfg_hit fill=000000)
foreach(i RANGE 0 29)
  list(GET CFG_OPTIONS ${i} o)
  list(GET CFG_OPTION_ITEMS ${i} item)
  string(REPLACE "," ";" f "${o}")
  list(GET f 0 l)
  list(GET f 1 t)
  list(GET f 2 r)
  list(GET f 3 b)
  math(EXPR x "${CFG_X} + ${l}")
  math(EXPR y "${CFG_Y} + ${t}")
  math(EXPR w "${r} - ${l}")
  math(EXPR h "${b} - ${t}")
  hit(cfg_hit ${item} ${x} ${y} ${w} ${h})
endforeach()
hit(cfg_hit 9 ${CFG_X} 266 280 32)
hit(cfg_hit 10 ${CFG_X} 306 280 32)
hit(cfg_hit 13 ${CFG_X} 346 280 32)
foreach(r RANGE 0 3)
  math(EXPR y "233 + 51 * ${r}")
  math(EXPR code "21 + 2 * ${r}")
  hit(cfg_hit ${code} 700 ${y} 280 32)
endforeach()
hit(cfg_hit 38 760 712 110 44)
hit(cfg_hit 39 890 712 110 44)
draw(cfg_hit 1024 768 ${cfg_hit})
zok(cfg_p1m.msk --mask cfg_hit)

# ---- Glossary list: key_w.zok 1 the page, 2..4 back, title and quit, 5..7 hovered, 8/9 scroll up
# and down, 10/11 hovered, 12..22 the eleven rows hovered, 23..32 the ten tabs hovered, 33..42 the
# tab of the category shown.
draw(key_w_base 1024 768 vgrad=28203c,0c0818 rect=100,36,680,466,181430)
draw(key_w_base_m 1024 768 fill=e0e0e0)
button(key_back 160 44 304880 4868b0)
button(key_back_h 160 44 5878c8 88a8f0)
button(key_title 160 44 308048 48b068)
button(key_title_h 160 44 58c878 88f0a8)
button(key_quit 160 44 803030 b04848)
button(key_quit_h 160 44 c85858 f08888)
button(key_scroll 40 38 304880 4868b0)
button(key_scroll_h 40 38 5878c8 88a8f0)
draw(key_row_h 680 40 fill=3a3060 rect=0,38,680,2,a090e0)
draw(key_row_h_m 680 40 fill=c0c0c0)
button(key_tab_h 84 38 5878c8 88a8f0)
button(key_tab_c 84 38 c0a040 f0d070)
set(list_frames --x 0 --y 0 key_w_base --y 700 --x 100 key_back --x 300 key_title --x 500 key_quit --x 100
    key_back_h --x 300 key_title_h --x 500 key_quit_h --x 800 --y 40 key_scroll --y 462 key_scroll --y 40
    key_scroll_h --y 462 key_scroll_h --x 100)
set(list_masks key_w_base_m key_back_m key_title_m key_quit_m key_back_h_m key_title_h_m key_quit_h_m
    key_scroll_m key_scroll_m key_scroll_h_m key_scroll_h_m)
set(list_hit fill=000000)
hit(list_hit 1 100 700 160 44)
hit(list_hit 2 300 700 160 44)
hit(list_hit 3 500 700 160 44)
hit(list_hit 4 800 40 40 38)
hit(list_hit 5 800 462 40 38)
foreach(i RANGE 0 10)
  math(EXPR y "40 + 42 * ${i}")
  list(APPEND list_frames --y ${y} key_row_h)
  list(APPEND list_masks key_row_h_m)
  math(EXPR code "16 + ${i}")
  hit(list_hit ${code} 100 ${y} 680 40)
endforeach()
foreach(look key_tab_h key_tab_c)
  list(APPEND list_frames --x 10)
  foreach(c RANGE 0 9)
    math(EXPR y "40 + 42 * ${c}")
    list(APPEND list_frames --y ${y} ${look})
    list(APPEND list_masks ${look}_m)
  endforeach()
endforeach()
foreach(c RANGE 0 9)
  math(EXPR y "40 + 42 * ${c}")
  math(EXPR code "6 + ${c}")
  hit(list_hit ${code} 10 ${y} 84 38)
endforeach()
zok(key_w.zok ${list_frames})
zok(key_w.msk --mask ${list_masks})
draw(list_hit 1024 768 ${list_hit})
zok(key_wi.msk --mask list_hit)

# ---- Glossary detail: key_d.zok 1 the page, 2..5 back, title, quit and to the list, 6..9 hovered,
# 10/11 previous and next page, 12/13 hovered.
draw(key_d_base 1024 768 vgrad=28203c,0c0818 rect=30,30,700,470,181430 rect=30,96,700,2,a090e0)
button(key_list 160 44 605080 8870b0)
button(key_list_h 160 44 9080c0 c0b0f0)
button(key_page 80 40 304880 4868b0)
button(key_page_h 80 40 5878c8 88a8f0)
zok(key_d.zok --x 0 --y 0 key_d_base --y 700 --x 100 key_back --x 300 key_title --x 500 key_quit --x 700
    key_list --x 100 key_back_h --x 300 key_title_h --x 500 key_quit_h --x 700 key_list_h --y 520 --x 300
    key_page --x 420 key_page --x 300 key_page_h --x 420 key_page_h)
zok(key_d.msk --mask key_w_base_m key_back_m key_title_m key_quit_m key_list_m key_back_h_m key_title_h_m
    key_quit_h_m key_list_h_m key_page_m key_page_m key_page_h_m key_page_h_m)
set(detail_hit fill=000000)
hit(detail_hit 1 100 700 160 44)
hit(detail_hit 2 300 700 160 44)
hit(detail_hit 3 500 700 160 44)
hit(detail_hit 4 700 700 160 44)
hit(detail_hit 5 300 520 80 40)
hit(detail_hit 6 420 520 80 40)
draw(detail_hit 1024 768 ${detail_hit})
zok(key_di.msk --mask detail_hit)

set(SCREENS_B_PICTURES
    blog.zok blog.msk blogip.msk NmBase.zok NmBase.msk cfgbg.zok cfgbg.msk cfg_p1m.msk key_w.zok key_w.msk
    key_wi.msk key_d.zok key_d.msk key_di.msk)
list(TRANSFORM SCREENS_B_PICTURES PREPEND ${PIC}/)
list(APPEND CHIP_MEMBERS ${SCREENS_B_PICTURES})

kit(tips pack ${OUT}/tips.dat ${SRC}/tips.txt)
