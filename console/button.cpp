#include "console/button.h"

#include <iostream>
#include <utility>

Button::Button(int xx, int yy, std::string cont) : content(std::move(cont)) {
    setPosition(xx, yy);
    setLength(static_cast<int>(content.size()) + 4);
    setHeight(3);
}

Button::~Button() {}

void Button::setPosition(int xx, int yy) {
    x = (xx >= 0 && xx <= COL) ? xx : 0;
    y = (yy >= 0 && yy <= ROW) ? yy : 0;
}

void Button::setLength(int len) {
    length = (len >= 4 && len <= 46) ? len : 4;
    if (length % 2 != 0) ++length;
}

void Button::setHeight(int high) { height = (high >= 3 && high <= 12) ? high : 3; }

int Button::getLength() const { return length; }

int Button::getHeight() const { return height; }

void Button::print() const {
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
    go_to_x_y(x + 2, y + 1);
    std::cout << content;
}

bool Button::click_on_button(ClickCoord click) const {
    const COORD& p = click.pressCoord;
    if (!(x <= p.X && p.X <= x + length && y <= p.Y && p.Y <= y + height)) return false;
    const COORD& r = click.releaseCoord;
    return x <= r.X && r.X <= x + length && y <= r.Y && r.Y <= y + height - 1;
}
