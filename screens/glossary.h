// The keyword glossary: the dictionary read from "tips.dat" at game start, the state of every
// keyword (unknown, encountered, viewed; kept in the system save), the list screen of ten
// categories and the detail screen that shows a keyword's pages, with their keys and pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/zok.h"
#include "screens/navigation_grid.h"
#include "shell/game.h"

struct InputButtons;

constexpr int kKeywordIds = 257;  // keyword ids 0..256
constexpr int kKeywordCategories = 10;
constexpr int kKeywordTextBytes = 1024;
constexpr int kKeywordListParts = 42;
constexpr int kKeywordDetailParts = 13;
constexpr int kKeywordListRows = 11;
// The tables after the text block: ten lists, 257 first-string offsets and 257 page counts, and the
// text block's size at the end.
constexpr size_t kTipsTableBytes = 2 * kKeywordIds * 4;

// One byte per keyword: 0 unknown, 1 encountered (a link to it was prepared), 2 viewed.
extern uint8_t g_keywordStates[kKeywordIds];

struct KeywordDictionary {
  char* textBlock;
  uint32_t textSize;
  int32_t categoryCounts[kKeywordCategories];
  int32_t* categoryLists[kKeywordCategories];
  int32_t firstString[kKeywordIds];
  int32_t pageCount[kKeywordIds];
};
extern KeywordDictionary* g_keywordDictionary;

// Parses "tips.dat" bytes into *out (owning its text and lists): 1, or 0 with *out empty when a
// size, count, offset or id lies outside the file, a listed keyword has no pages or one of its
// strings lacks its zero.
int ReadKeywordDictionary(const uint8_t* data, size_t size, KeywordDictionary* out);
void FreeKeywordDictionary(KeywordDictionary* dictionary);
// Game start: the dictionary from the game folder (1, or 0 when memory runs out). A missing file
// leaves it empty; a damaged one too, with one line on stderr.
int LoadKeywordDictionary(const char* fileName);
void DestroyKeywordDictionary();
// A keyword's title (index -1) or page, or null.
const char* GetKeywordString(const KeywordDictionary* dictionary, int category, int index, int page);
// The text of a page of the keyword at index of category; null when there is no such list entry.
const char* GetKeywordPage(int category, int index, int page);
// The first place of id in the lists, or -1 and -1.
void FindKeyword(int id, int* category, int* index);

int GetKeywordState(int keyword);
void MarkKeywordEncountered(int keyword);

// In place, within kKeywordTextBytes: full-width punctuation to half width, codes kept whole.
void FoldToHalfWidth(char* text);
// In place: control codes applied to the detail's colours and links and taken out.
void PrepareKeywordText(char* text);

struct KeywordListScreen {
  int32_t open;
  int32_t category;
  int32_t scroll;
  int32_t hoveredItem;
  NavCursor cursor;
  MaskBuffer itemMask;
  MaskBuffer coverage;
  int32_t partCount;
  ZokFrameInfo parts[kKeywordListParts];
};

struct KeywordDetailScreen {
  int32_t open;
  int32_t fromList;
  int32_t page;
  int32_t pageCount;
  int32_t hoveredItem;
  int32_t keywordId;
  int32_t category;
  int32_t indexInCategory;
  uint8_t colours[kKeywordTextBytes];
  uint16_t links[kKeywordTextBytes];
  char text[kKeywordTextBytes];
  NavCursor cursor;
  MaskBuffer itemMask;
  MaskBuffer coverage;
  int32_t partCount;
  ZokFrameInfo parts[kKeywordDetailParts];
};

extern KeywordListScreen g_keywordList;
extern KeywordDetailScreen g_keywordDetail;

int IsKeywordDetailOpen();
int IsKeywordListOpen();
int OpenKeywordList(int category, int scroll);
void CloseKeywordList();
int DrawKeywordList();
int IsKeywordListItemEnabled(int item);
int HitTestKeywordList(int x, int y);
// Opens the detail of a keyword (fromList 0: from a link); 1 when it opened. An id that no list
// holds opens nothing.
int OpenKeywordDetail(int keywordId, int fromList);
void CloseKeywordDetail();
// Another keyword or page in the open detail; 0 (nothing changed) for an id no list holds.
int ShowKeywordDetailPage(int keywordId, int page);
int DrawKeywordDetail();
int IsKeywordDetailItemEnabled(int item);
int HitTestKeywordDetail(int x, int y);
// Detail item 4: back to the list, at the list's scroll when the detail came from it.
void KeywordDetailBackToList();

int SelectFirstKeywordListItem();
int MoveKeywordListCursorUp();
int MoveKeywordListCursorLeft();
int MoveKeywordListCursorDown();
int MoveKeywordListCursorRight();
int SelectFirstKeywordDetailItem();
int MoveKeywordDetailCursorUp();
int MoveKeywordDetailCursorLeft();
int MoveKeywordDetailCursorDown();
int MoveKeywordDetailCursorRight();

void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordDetailMouseMove(int x, int y);
void HandleKeywordDetailClick(int x, int y);
void HandleKeywordListMouseMove(int x, int y, int wheel);
void HandleKeywordListClick(int x, int y);
// The part tables while a screen is open (0 and null otherwise).
int GetKeywordListParts(const ZokFrameInfo** partsOut);
int GetKeywordDetailParts(const ZokFrameInfo** partsOut);
