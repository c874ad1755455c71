#include "shell/config.h"

GameConfig g_gameConfig;
int32_t g_configExtraValue;
char g_altFontFace[1024];
char g_gameFolder[260];
ConfigPoint g_messageWindowHomePos;
