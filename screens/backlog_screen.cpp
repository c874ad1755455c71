#include "screens/backlog_screen.h"

void LoadBacklogScreen() {}
void CloseBacklogScreen() {}
void DrawBacklogScreen() {}
void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines) {}
void HandleBacklogClick(int y, int silent, int clickKind, int x) {}
void ReleaseBacklogScrollBar() {}
