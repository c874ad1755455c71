#include "screens/glossary.h"

// PLACEHOLDER until the glossary keeps its states here.
uint8_t g_keywordStates[257];

int LoadKeywordDictionary(const char* fileName) { return 1; }
void DestroyKeywordDictionary() {}
int GetKeywordState(int keyword) { return 0; }
void MarkKeywordEncountered(int keyword) {}
int IsKeywordDetailOpen() { return 0; }
int IsKeywordListOpen() { return 0; }
int OpenKeywordDetail(int keywordId, int fromList) { return 0; }
void CloseKeywordDetail() {}
void KeywordDetailBackToList() {}
void CloseKeywordList() {}
int DrawKeywordDetail() { return 1; }
int DrawKeywordList() { return 1; }
void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleKeywordDetailMouseMove(int x, int y) {}
void HandleKeywordDetailClick(int x, int y) {}
void HandleKeywordListMouseMove(int x, int y, int wheel) {}
void HandleKeywordListClick(int x, int y) {}
