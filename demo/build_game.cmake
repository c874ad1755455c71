# Builds the demo game folder OUT from the sources in SRC with the kit KIT.
# Each step is one kit call; a failing call stops the build.
file(MAKE_DIRECTORY ${OUT})

function(kit)
  execute_process(COMMAND ${KIT} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "morowa-kit ${ARGN} failed")
  endif()
endfunction()

# Steps are added here as the game's file formats land.
