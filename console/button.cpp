/*
 * Buttons are framed one-line labels: the setters clamp position and width through the frame
 * helpers, print draws the frame and then the text inside it, and click_on_button checks a press
 * and a release against the button's cells.
 */
#include "console/button.h"

#include <iostream>
#include <utility>

#include "console/frame.h"

Button::Button(int xx, int yy, std::string cont) : content(std::move(cont)) {
    setPosition(xx, yy);
    // The text plus two columns on each side, so "OK" gives 6; frame::width rounds an odd total up
    // to even.
    setLength(static_cast<int>(content.size()) + 4);
    setHeight(3);
}

Button::~Button() {}

void Button::setPosition(int xx, int yy) {
    x = frame::column_on_screen(xx);
    y = frame::row_on_screen(yy);
}

void Button::setLength(int len) { length = frame::width(len); }

void Button::setHeight(int high) { height = (high >= 3 && high <= 12) ? high : 3; }

int Button::getLength() const { return length; }

int Button::getHeight() const { return height; }

void Button::print() const {
    frame::draw(x, y, length);
    go_to_x_y(x + 2, y + 1);
    std::cout << content;
}

bool Button::click_on_button(ClickCoord click) const {
    // The press may land one row lower than the release.
    return frame::within(click.pressCoord, x, y, x + length, y + height) &&
           frame::within(click.releaseCoord, x, y, x + length, y + height - 1);
}
