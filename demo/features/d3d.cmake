# The Direct3D effects' pictures in "Chip_3D.arc": the textured confirmation dialog's backdrop
# "tdfilt.zel" (a half-dark veil) and, per question, "YesNo%d.zel" with the same five frames and
# offsets as the planes' "yesno%d.zok" (panel, Yes, No, Yes focused, No focused). The story's
# first scene change is the shatter (demo/scripts/story.txt).
draw(tdfilt 256 256 --alpha fill=00000080)
zok(tdfilt.zel --zel tdfilt)
set(CHIP_3D_MEMBERS ${PIC}/tdfilt.zel)
foreach(kind RANGE 1 9)
  zok(YesNo${kind}.zel --zel --x 0 --y 0 yesno${kind}_panel --x ${YESNO_X} --y ${YESNO_Y} yesno_yes
      --x ${NO_X} yesno_no --x ${YESNO_X} yesno_yes_hover --x ${NO_X} yesno_no_hover)
  list(APPEND CHIP_3D_MEMBERS ${PIC}/YesNo${kind}.zel)
endforeach()
list(APPEND EXTRA_ARCHIVES Chip_3D.arc)
set(Chip_3D.arc_MEMBERS ${CHIP_3D_MEMBERS})
