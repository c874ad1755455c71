// The start-up settings dialog. Not built yet: start-up goes on as if OK were pressed.
#pragma once

// Shows the start-up settings dialog: 0 to go on, -1 when the player cancelled.
int ShowStartupDialog(void* instance);
