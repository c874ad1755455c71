# Movies: short 320x240 MPEG-1 files with a tone, made by morowa-kit into the game folder (the
# scripts name them there), and the inset movie's mask in CHIP.ARC.
#   opening.mpg  the opening before the title, full screen, skippable
#   loop.mpg     a background that loops
#   once.mpg     a background played once under variable 977 (it stays on its last frame)
#   inset.mpg    a 160x120 movie in the inset frame, with inset.msk (a soft-edged oval)
kit(movie make ${OUT}/opening.mpg --segments 101830:300,203060:300,4060a0:300,80a0e0:300,f0f0ff:300 --tone 330)
kit(movie make ${OUT}/loop.mpg --segments 2a1e3c:400,3c2a50:400,503c64:400 --tone 220)
kit(movie make ${OUT}/once.mpg --segments 603020:500,804020:500,a06030:500 --tone 262)
kit(movie make ${OUT}/inset.mpg --size 160x120 --segments 30a050:500,3050a0:500 --tone 440)
draw(inset_m 160 120 circle=80,60,56,ffffff noise=3,40)
zok(inset.msk --mask inset_m)
list(APPEND CHIP_MEMBERS ${PIC}/inset.msk)
