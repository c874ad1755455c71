#include "shell/startup_dialog.h"

int ShowStartupDialog(void* instance) { return 0; }
