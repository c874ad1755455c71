#include "screens/config_screen.h"

int IsConfigScreenOpen() { return 0; }
int GetConfigScreenPage() { return 0; }
void OpenConfigScreen(int page, int fromScript) {}
void CloseConfigScreen(int keepClock) {}
int DrawConfigScreen(int force) { return 0; }
void ClearConfigScreenRedraw() {}
void RequestConfigScreenFirstPageRedraw() {}
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y) {}
void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleConfigScreenMouseMove(int x, int y) {}
void ReleaseConfigSlider() {}
