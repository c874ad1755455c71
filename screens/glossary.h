// The keyword glossary. Not built yet: the dictionary is empty and its screens never open.
#pragma once

#include <cstdint>

struct InputButtons;

// One byte per keyword 0..256: 0 unknown, 1 encountered, 2 viewed (kept in the system save).
extern uint8_t g_keywordStates[257];

// The dictionary from "tips.dat" (1, or 0 when memory runs out; a missing file leaves it empty).
int LoadKeywordDictionary(const char* fileName);
void DestroyKeywordDictionary();
// A keyword's state: 0 unknown, 1 encountered, 2 viewed.
int GetKeywordState(int keyword);
void MarkKeywordEncountered(int keyword);

int IsKeywordDetailOpen();
int IsKeywordListOpen();
// Opens the detail of a keyword (fromList 0: from a link); 1 when it opened.
int OpenKeywordDetail(int keywordId, int fromList);
void CloseKeywordDetail();
void KeywordDetailBackToList();
void CloseKeywordList();
int DrawKeywordDetail();
int DrawKeywordList();
void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordDetailMouseMove(int x, int y);
void HandleKeywordDetailClick(int x, int y);
void HandleKeywordListMouseMove(int x, int y, int wheel);
void HandleKeywordListClick(int x, int y);
