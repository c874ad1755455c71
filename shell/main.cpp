// Process entry; the start-up order lives in WinMain.
int main(int argc, char** argv) { return 0; }
