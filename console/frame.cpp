/*
 * Drawing and bounds helpers shared by widgets: one fixed three-row box outline, clamps that turn
 * off-screen coordinates into 0, and an inclusive cell test used for clicks.
 */
#include "console/frame.h"

#include <iostream>

namespace frame {

void draw(int x, int y, int length) {
    go_to_x_y(x, y);
    std::cout << "┏";
    for (int i = 0; i < length - 2; ++i) std::cout << "━";
    std::cout << "┓";
    go_to_x_y(x, y + 1);
    std::cout << "┃";
    go_to_x_y(x + length - 1, y + 1);
    std::cout << "┃";
    go_to_x_y(x, y + 2);
    std::cout << "┗";
    for (int i = 0; i < length - 2; ++i) std::cout << "━";
    std::cout << "┛";
}

int column_on_screen(int x) { return (x >= 0 && x <= COL) ? x : 0; }

int row_on_screen(int y) { return (y >= 0 && y <= ROW) ? y : 0; }

int width(int length) {
    int w = (length >= 4 && length <= 46) ? length : 4;
    // An odd width rounds up to even, so 45 becomes 46 and the upper bound still holds.
    return w % 2 != 0 ? w + 1 : w;
}

bool within(COORD cell, int left, int top, int right, int bottom) {
    return left <= cell.X && cell.X <= right && top <= cell.Y && cell.Y <= bottom;
}

}  // namespace frame
