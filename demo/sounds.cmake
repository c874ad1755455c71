# The demo's sounds, synthesised and encoded by morowa-kit (included by build_game.cmake):
#   bgm.arc    bgm01.ogg (a looping chord piece with LOOPSTART/LOOPLENGTH) and its second layer
#              bgm01.sub; bgm02.ogg (a piece without a second layer)
#   se.arc     sysse01.ogg (hover), sysse02.ogg (decide, saved), sysse03.ogg (cancel),
#              se01.ogg (a noise burst), se02.ogg (a chime)
#   voice.arc  v0001.ogg .. v0003.ogg (voice lines), amb01.ogg (an endless ambient hum)
set(SOUND_WORK ${OUT}.work/sounds)
file(MAKE_DIRECTORY ${SOUND_WORK})

function(tone name)
  kit(ogg tone ${SOUND_WORK}/${name} ${ARGN})
endfunction()

# Music: 8 s at 44.1 kHz stereo; the loop skips the first 2 s (88,200 samples) and runs 6 s.
tone(bgm01.ogg --channels 2 --ms 8000 --freq 262+330+392 --right 196+262+330 --amplitude 0.3
     --loopstart 88200 --looplength 264600)
tone(bgm01.sub --channels 2 --ms 8000 --freq 523+659 --right 784 --amplitude 0.2
     --loopstart 88200 --looplength 264600)
tone(bgm02.ogg --channels 2 --ms 6000 --seq 220:1500,247:1500,262:1500,196:1500 --amplitude 0.3)
list(APPEND BGM_MEMBERS ${SOUND_WORK}/bgm01.ogg ${SOUND_WORK}/bgm01.sub ${SOUND_WORK}/bgm02.ogg)

# Sound effects and the interface sounds of the screens.
tone(sysse01.ogg --ms 40 --freq 1760 --amplitude 0.25)
tone(sysse02.ogg --ms 120 --seq 880:60,1320:60 --amplitude 0.3)
tone(sysse03.ogg --ms 120 --seq 660:60,440:60 --amplitude 0.3)
tone(se01.ogg --ms 300 --noise --amplitude 0.3)
tone(se02.ogg --ms 600 --freq 1047+1568 --amplitude 0.3)
list(APPEND SE_MEMBERS ${SOUND_WORK}/sysse01.ogg ${SOUND_WORK}/sysse02.ogg ${SOUND_WORK}/sysse03.ogg
     ${SOUND_WORK}/se01.ogg ${SOUND_WORK}/se02.ogg)

# Voices: short rising and falling "syllables" at 22,050 Hz mono; an ambient hum that loops.
tone(v0001.ogg --rate 22050 --seq 300:150,360:120,0:40,330:180,280:200 --amplitude 0.4)
tone(v0002.ogg --rate 22050 --seq 220:160,260:140,0:50,240:220 --amplitude 0.4)
tone(v0003.ogg --rate 22050 --seq 400:120,450:120,0:40,380:160,340:220 --amplitude 0.4)
tone(amb01.ogg --rate 22050 --ms 2000 --freq 110+165 --amplitude 0.2)
list(APPEND VOICE_MEMBERS ${SOUND_WORK}/v0001.ogg ${SOUND_WORK}/v0002.ogg ${SOUND_WORK}/v0003.ogg
     ${SOUND_WORK}/amb01.ogg)
