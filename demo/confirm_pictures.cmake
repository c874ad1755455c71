# The confirmation dialog's pictures (included by build_game.cmake after pictures.cmake, whose
# draw/zok helpers and SYSTEM_PICTURES list it uses):
#   yesno1.zok .. yesno9.zok  one per question: 1 the panel (382 x 226), 2 Yes, 3 No, 4 Yes focused,
#                             5 No focused (140 x 48 each, placed by their frame offsets)
#   yesno1.msk .. yesno9.msk  one 8-bit mask per frame
#   yesnoip.msk               the shared hit map over the panel: 1 Yes, 2 No
# All of them are added to CHIP.ARC, which is packed again with the system pictures.
set(YESNO_X 40)
set(NO_X 202)
set(YESNO_Y 150)

draw(yesno_yes 140 48 fill=304880 rect=3,3,134,42,4868b0 rect=50,18,40,12,e0e8ff)
draw(yesno_no 140 48 fill=304880 rect=3,3,134,42,4868b0 rect=62,12,16,24,e0e8ff)
draw(yesno_yes_hover 140 48 fill=5878c8 rect=3,3,134,42,88a8f0 rect=50,18,40,12,ffffff)
draw(yesno_no_hover 140 48 fill=5878c8 rect=3,3,134,42,88a8f0 rect=62,12,16,24,ffffff)
draw(yesno_button_m 140 48 fill=ffffff)
draw(yesno_panel_m 382 226 fill=e8e8e8 rect=0,0,382,4,ffffff rect=0,222,382,4,ffffff)

# Each question gets its own panel colour and a row of marks counting its kind, so that the nine
# kinds can be told apart on screen.
set(YESNO_PICTURES)
foreach(kind RANGE 1 9)
  set(ops vgrad=283860,101830 rect=0,0,382,4,8098d0 rect=0,222,382,4,8098d0)
  foreach(mark RANGE 1 ${kind})
    math(EXPR mx "40 + 34 * (${mark} - 1)")
    list(APPEND ops rect=${mx},60,24,24,f0c048)
  endforeach()
  draw(yesno${kind}_panel 382 226 ${ops})
  zok(yesno${kind}.zok --x 0 --y 0 yesno${kind}_panel --x ${YESNO_X} --y ${YESNO_Y} yesno_yes
      --x ${NO_X} yesno_no --x ${YESNO_X} yesno_yes_hover --x ${NO_X} yesno_no_hover)
  zok(yesno${kind}.msk --mask yesno_panel_m yesno_button_m yesno_button_m yesno_button_m yesno_button_m)
  list(APPEND YESNO_PICTURES ${PIC}/yesno${kind}.zok ${PIC}/yesno${kind}.msk)
endforeach()

draw(yesno_hit 382 226 fill=000000 rect=${YESNO_X},${YESNO_Y},140,48,010101 rect=${NO_X},${YESNO_Y},140,48,020202)
zok(yesnoip.msk --mask yesno_hit)
list(APPEND YESNO_PICTURES ${PIC}/yesnoip.msk)

list(APPEND CHIP_MEMBERS ${YESNO_PICTURES})
