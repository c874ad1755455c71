# Weather: the sheets game start loads (each with its alpha mask, at the sizes its frames need), an
# outdoor background BG04l with a lantern post in front of the weather and its occlusion mask
# BG04l.fil, and the scenes of scripts/weather.txt.

# ---- "snow": 172 x 116. Row 0: the small flakes of types 1, 7, 8 (14 x 14 at 14d, the odd sway
# frames at 56 + 14d); rows 14..41: the flakes of types 3..5 (28 x 28 at 28d); rows 42..100: the large
# soft flakes of type 6 (57 x 59 at 57d); rows 101..114: the rising lights of type 11 (12 of 14 x 14).
set(SNOW_MASK fill=000000)
foreach(d 0 1 2)
  math(EXPR x "14 * ${d} + 7")
  math(EXPR r "6 - ${d}")
  math(EXPR odd "56 + 14 * ${d} + 7")
  math(EXPR big "28 * ${d} + 14")
  math(EXPR br "12 - 3 * ${d}")
  math(EXPR soft "57 * ${d} + 28")
  math(EXPR sr "26 - 6 * ${d}")
  math(EXPR si "14 - 3 * ${d}")
  list(APPEND SNOW_MASK circle=${x},7,${r},ffffff circle=${odd},7,${r},c0c0c0 circle=${big},28,${br},e0e0e0
       circle=${soft},71,${sr},606060 circle=${soft},71,${si},f0f0f0)
endforeach()
foreach(k RANGE 0 11)
  math(EXPR x "14 * ${k} + 7")
  math(EXPR r "3 + ${k} % 4")
  list(APPEND SNOW_MASK circle=${x},108,${r},ffffff)
endforeach()
draw(snow_c 172 116 fill=ffffff rect=0,101,172,15,fff0c0)
draw(snow_m 172 116 ${SNOW_MASK})
zok(snow.zok snow_c)
zok(snow.msk --mask snow_m)

# ---- "rain" and "rain2": 4 x 298, one streak a column for layers 0..2.
draw(rain_c 4 298 vgrad=a0b0c8,f0f4ff)
draw(rain2_c 4 298 vgrad=c0a0c8,fff0ff)
draw(rain_m 4 298 vgrad=000000,c0c0c0)
zok(rain.zok rain_c)
zok(rain2.zok rain2_c)
zok(rain.msk --mask rain_m)

# ---- "rain3": 452 x 518: slanted streaks, 150 x 259 a layer; the top row leans for drops that move
# right (type 12), the bottom row for drops that move left (type 13).
set(RAIN3_MASK fill=000000)
foreach(d 0 1 2)
  foreach(streak 0 1 2)
    math(EXPR x0 "150 * ${d} + 10 + 45 * ${streak}")
    foreach(step RANGE 0 15)
      math(EXPR y "16 * ${step}")
      math(EXPR right "${x0} + ${step} * 5")
      math(EXPR left "${x0} + 80 - ${step} * 5")
      math(EXPR yb "259 + ${y}")
      list(APPEND RAIN3_MASK rect=${right},${y},2,16,a0a0a0 rect=${left},${yb},2,16,a0a0a0)
    endforeach()
  endforeach()
endforeach()
draw(rain3_c 452 518 fill=d8e4f4)
draw(rain3_m 452 518 ${RAIN3_MASK})
zok(rain3.zok rain3_c)
zok(rain3.msk --mask rain3_m)

# ---- "sun": 408 x 484, a flare that the mask fades from its middle; "light": a 128 x 128 orb.
draw(sun_c 408 484 fill=fff4d0 circle=204,242,80,ffffff)
draw(sun_m 408 484 fill=000000 circle=204,242,200,303030 circle=204,242,150,606060 circle=204,242,100,a0a0a0
     circle=204,242,60,e0e0e0 circle=204,242,30,ffffff)
zok(sun.zok sun_c)
zok(sun.msk --mask sun_m)
draw(light_c 128 128 fill=000000 circle=64,64,60,201008 circle=64,64,44,604020 circle=64,64,28,a08040
     circle=64,64,14,fff0c0)
zok(light.zok light_c)

# ---- "sakura_l", "_m", "_s": the petal sheets of layers 0, 1 and 2. Kind k's frames lie in a column
# from its sheet x, one frame height apart; each frame is a petal that turns as the frames go on.
set(PETAL_FRAMES 15 10 10 10 8 6)
set(PETAL_X_0 0 91 177 212 245 327)
set(PETAL_W_0 91 86 35 33 82 81)
set(PETAL_H_0 72 84 68 64 76 80)
set(PETAL_X_1 0 46 89 107 124 165)
set(PETAL_W_1 46 43 18 17 41 41)
set(PETAL_H_1 36 42 34 32 38 40)
set(PETAL_X_2 0 23 45 54 63 84)
set(PETAL_W_2 23 22 9 9 21 21)
set(PETAL_H_2 18 21 17 16 19 20)
set(SAKURA_SIZE_0 408 1080)
set(SAKURA_SIZE_1 206 540)
set(SAKURA_SIZE_2 106 270)  # planes take even widths only
set(SAKURA_NAMES sakura_l sakura_m sakura_s)
foreach(d 0 1 2)
  set(ops fill=000000)
  foreach(k RANGE 0 5)
    list(GET PETAL_FRAMES ${k} frames)
    list(GET PETAL_X_${d} ${k} x)
    list(GET PETAL_W_${d} ${k} w)
    list(GET PETAL_H_${d} ${k} h)
    math(EXPR last "${frames} - 1")
    foreach(f RANGE 0 ${last})
      # Two lobes whose spread follows the frame: wide, then narrow as the petal turns edge-on.
      math(EXPR cx "${x} + ${w} / 2")
      math(EXPR cy "${f} * ${h} + ${h} / 2")
      if(w LESS h)
        math(EXPR side "${w} / 3")
      else()
        math(EXPR side "${h} / 3")
      endif()
      math(EXPR turn "${f} % 4")
      math(EXPR spread "${side} * (4 - ${turn}) / 4")
      math(EXPR l "${cx} - ${spread} / 2")
      math(EXPR r "${cx} + ${spread} / 2")
      list(APPEND ops circle=${l},${cy},${side},ffffff circle=${r},${cy},${side},ffffff)
    endforeach()
  endforeach()
  list(GET SAKURA_NAMES ${d} name)
  list(GET SAKURA_SIZE_${d} 0 sw)
  list(GET SAKURA_SIZE_${d} 1 sh)
  draw(${name}_c ${sw} ${sh} vgrad=ffd0e0,f090b0)
  draw(${name}_m ${sw} ${sh} ${ops})
  zok(${name}.zok ${name}_c)
  zok(${name}.msk --mask ${name}_m)
endforeach()

# ---- BG04l: a night street; the lantern post and the eaves stand in front of the weather, and
# BG04l.fil covers exactly them.
set(BG03_FRONT rect=0,0,1024,70,101418 rect=720,120,40,648,2a2420 rect=690,110,100,60,f0c070)
draw(BG04l 1024 768 vgrad=101830,3a4a68 rect=0,560,1024,208,283038 rect=80,300,300,260,1c2028
     rect=120,340,60,80,d0b060 rect=260,340,60,80,d0b060 ${BG03_FRONT} noise=31,4)
zok(BG04l.zok BG04l)
draw(BG04l_fil 1024 768 fill=000000 ${BG03_FRONT})
kit(fil encode ${PIC}/BG04l.fil ${PIC}/BG04l_fil.png)

list(APPEND LCHIP_MEMBERS ${PIC}/BG04l.zok ${PIC}/BG04l.fil)
set(WEATHER_PICTURES
    snow.zok snow.msk rain.zok rain.msk rain2.zok rain3.zok rain3.msk sun.zok sun.msk light.zok sakura_l.zok
    sakura_l.msk sakura_m.zok sakura_m.msk sakura_s.zok sakura_s.msk)
list(TRANSFORM WEATHER_PICTURES PREPEND ${PIC}/)
list(APPEND CHIP_MEMBERS ${WEATHER_PICTURES})
