# Builds the demo game folder OUT from the sources in SRC with the kit KIT.
# Each step is one kit call; a failing call stops the build.
file(MAKE_DIRECTORY ${OUT})

function(kit)
  execute_process(COMMAND ${KIT} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "morowa-kit ${ARGN} failed")
  endif()
endfunction()

# Pictures: backgrounds, sprites and every picture that game start loads.
include(${SRC}/pictures.cmake)
# The confirmation dialog's pictures, added to CHIP.ARC.
include(${SRC}/confirm_pictures.cmake)

# Scripts: every scripts/NAME.txt assembled into NAME.zun, all of them packed into KAB.ARC.
set(SCRIPT_WORK ${OUT}.work/scripts)
file(MAKE_DIRECTORY ${SCRIPT_WORK})
file(GLOB DEMO_SCRIPT_SOURCES ${SRC}/scripts/*.txt)
set(DEMO_SCRIPTS)
foreach(source ${DEMO_SCRIPT_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  kit(asm ${source} ${SCRIPT_WORK}/${name}.zun)
  list(APPEND DEMO_SCRIPTS ${SCRIPT_WORK}/${name}.zun)
endforeach()
set(KAB_MEMBERS ${DEMO_SCRIPTS})

# Music, sound effects and voices.
include(${SRC}/sounds.cmake)

# Each feature of the demo brings its own recipe in features/: it draws or synthesises its files and
# appends them to the member lists below (CHIP_MEMBERS, LCHIP_MEMBERS, ...) or writes loose files.
file(GLOB FEATURE_RECIPES ${SRC}/features/*.cmake)
foreach(recipe ${FEATURE_RECIPES})
  include(${recipe})
endforeach()

# The archives, each packed once from its member list.
kit(arc pack ${OUT}/KAB.ARC ${KAB_MEMBERS})
kit(arc pack ${OUT}/CHIP.ARC ${CHIP_MEMBERS})
kit(arc pack ${OUT}/LCHIP.ARC ${LCHIP_MEMBERS})
kit(arc pack ${OUT}/Chip_a.arc ${CHIP_A_MEMBERS})
kit(arc pack ${OUT}/Chip_b.arc ${CHIP_B_MEMBERS})
kit(arc pack ${OUT}/bgm.arc ${BGM_MEMBERS})
kit(arc pack ${OUT}/se.arc ${SE_MEMBERS})
kit(arc pack ${OUT}/voice.arc ${VOICE_MEMBERS})
foreach(extra ${EXTRA_ARCHIVES})
  kit(arc pack ${OUT}/${extra} ${${extra}_MEMBERS})
endforeach()
