// The input that plays the demo's story once from the title with its first answer (its weather
// scenes, then the movie scenes that play by themselves), for the test seam's control file: it ends
// when the title's choice opens again, with scenes 0 and 1 of the replay list seen and scene 2 not.
#pragma once

inline constexpr const char* kStoryFirstAnswer[] = {
    "when choice script=title move 500 214", "when after=2 click 500 214",
    "when shown script=story key return", "when shown key return", "when shown key return",
    "when choice script=story key return", "when shown key return",
    // The first answer's weather: six scenes, a message each.
    "when shown key return", "when shown key return", "when shown key return", "when shown key return",
    "when shown key return", "when shown key return",
    "when shown key return",  // "おしまい", then the movie scenes play by themselves
};
