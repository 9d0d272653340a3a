// What buttons and text boxes share: the frame they are drawn in, where a widget may
// stand, how wide its frame may be, and the cells a click on it may use.
#ifndef FRAME_H
#define FRAME_H

#include "console/win32-API.h"

namespace frame {

// Three rows of box-drawing glyphs, one column each, `length` columns wide.
void draw(int x, int y, int length);

// A coordinate on the screen, or 0.
int column_on_screen(int x);
int row_on_screen(int y);

// Between 4 and 46 and even; 4 when out of range.
int width(int length);

// Whether a cell lies in [left, right] x [top, bottom], bounds included.
bool within(COORD cell, int left, int top, int right, int bottom);

}  // namespace frame

#endif
