# The effects tour (scripts/effects.txt) in "effect.arc":
#   burst.zok / .msk / .mat   six growing rings of light, drawn through their masks, over and over
#                             (the first pass fades in)
#   star.zok / .msk / .mat    a four-pointed star that grows in three steps and stays on its last
#   fairy.zok / fairy.msk     the sparkles' picture: four 8 x 8 cells (a dot, a cross, a ring, a
#                             diamond) in one 32 x 8 picture
# The fog's texture is the "fog.msk" of CHIP.ARC (pictures.cmake).
set(burst_frames)
set(burst_masks)
foreach(k RANGE 0 5)
  math(EXPR outer "20 + 10 * ${k}")
  math(EXPR inner "8 + 9 * ${k}")
  draw(burst${k}_c 160 160 fill=000000 circle=80,80,${outer},ffe080 circle=80,80,${inner},fff4d0)
  draw(burst${k}_m 160 160 fill=000000 circle=80,80,${outer},ffffff circle=80,80,${inner},606060)
  list(APPEND burst_frames burst${k}_c)
  list(APPEND burst_masks burst${k}_m)
endforeach()
zok(burst.zok ${burst_frames})
zok(burst.msk --mask ${burst_masks})
file(WRITE ${PIC}/burst.txt "loops -1\nblend 2\nfadein 1\nend 0\n"
     "step 0 80\nstep 1 80\nstep 2 80\nstep 3 80\nstep 4 80\nstep 5 160\n")
kit(mat encode ${PIC}/burst.mat ${PIC}/burst.txt)

set(star_frames)
set(star_masks)
foreach(k RANGE 0 2)
  math(EXPR arm "16 + 14 * ${k}")
  math(EXPR side "8 + 2 * ${k}")
  math(EXPR lo "48 - ${arm}")
  math(EXPR len "2 * ${arm}")
  math(EXPR thin "48 - ${side} / 2")
  draw(star${k}_c 96 96 fill=000000 rect=${lo},${thin},${len},${side},40ffff
       rect=${thin},${lo},${side},${len},40ffff circle=48,48,${side},e0ffff)
  draw(star${k}_m 96 96 fill=000000 rect=${lo},${thin},${len},${side},ffffff
       rect=${thin},${lo},${side},${len},ffffff circle=48,48,${side},ffffff)
  list(APPEND star_frames star${k}_c)
  list(APPEND star_masks star${k}_m)
endforeach()
zok(star.zok ${star_frames})
zok(star.msk --mask ${star_masks})
file(WRITE ${PIC}/star.txt "loops 1\nblend 2\nfadein 0\nend 2\nstep 0 150\nstep 1 150\nstep 2 300\n")
kit(mat encode ${PIC}/star.mat ${PIC}/star.txt)

draw(fairy_c 32 8 fill=000000 circle=4,4,2,ff60ff rect=8,3,8,2,ff60ff rect=11,0,2,8,ff60ff
     circle=20,4,3,ff60ff circle=20,4,1,000000 rect=26,2,4,4,ff60ff)
draw(fairy_m 32 8 fill=000000 circle=4,4,2,ffffff rect=8,3,8,2,ffffff rect=11,0,2,8,ffffff
     circle=20,4,3,ffffff circle=20,4,1,000000 rect=26,2,4,4,ffffff)
zok(fairy.zok fairy_c)
zok(fairy.msk --mask fairy_m)

list(APPEND EXTRA_ARCHIVES effect.arc)
set(effect.arc_MEMBERS ${PIC}/burst.zok ${PIC}/burst.msk ${PIC}/burst.mat ${PIC}/star.zok ${PIC}/star.msk
    ${PIC}/star.mat ${PIC}/fairy.zok ${PIC}/fairy.msk)
