// The article catalogue and the reader window.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "pointer/mouse.h"

namespace qx2 {

struct ArticleRecord;

// Loads the 27 ArticleRecords and places their scrambled text blocks in memory.
void loadArticles();
// Entry `item` of CategoryTable `category` (0 Info, 1 Articles, 2 Interviews, 3 Viruses);
// null for Info's separator.
ArticleRecord* categoryEntry(int category, int item);

void openArticle(ArticleRecord* article);
void runReader(ArticleRecord* article);

// ---- The reader window's parts; all work on currentArticle.
void drawReaderScreen();
void scrollBy(int lines);
void moveForward(int lines);
void moveBack(int lines);
void drawPage();
void drawLineNumber();
void drawThumb();
void jumpToTrackRow();

// The mouse event last taken from the queue by the menus, the reader or the picture viewer.
extern MouseEvent lastMouseEvent;
// The reader screen's art: frame, header labels, scroll bar, key help.
extern const std::uint8_t* const readerScreenImage;

// ---- Save (F1) and print (F2).
void saveArticle();
void printArticle();
// Sweeps a band of `colours` (five attributes) back and forth over `length` cells of `row`
// from `column` until a key is waiting (left unread) or the left button is pressed.
void animatedPrompt(int row, int column, int length, std::uint8_t baseAttribute,
                    const std::uint8_t* colours);
// 1 when the printer on the first parallel port is ready, else 0.
int printerReady();
// 0 when every byte was accepted, 1 when printing stopped on an error status.
int printBytes(FarPtr bytes, std::uint16_t count);

extern char filenameBuffer[16];
extern const std::uint8_t shineColours[5];

// ---- The one-line input field: up to `max` characters into `buffer` (max + 1 bytes), shown at
// (row, column) in `attribute`; ends on Enter or Esc with the text zero-terminated.
void editLine(char* buffer, std::uint16_t max, int row, int column, std::uint8_t attribute);

// The article records back to the content, no article open, no file name typed.
void resetReaderState();

}  // namespace qx2
