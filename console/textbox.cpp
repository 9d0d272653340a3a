/*
 * A Textbox shows a label, a full-width colon and a framed field after them. increase appends
 * typed bytes up to textLength and decrease removes the last one. print redraws the field and pads
 * it with spaces, so a shorter text covers a longer earlier one. click_on_Textbox sets active,
 * which makes print's output red until it switches back to blue. A password box shows one '*' per
 * byte.
 */
#include "console/textbox.h"

#include <iostream>
#include <utility>

#include "console/frame.h"
#include "platform/crypto_api.h"

Textbox::Textbox(int xx, int yy, int blen, int tlen, std::string front, bool is_password)
    : content(), frontText(std::move(front)), active(false), isPassword(is_password) {
    setPosition(xx, yy);
    // The box width must be set first, because setTextLength clamps against it.
    setBoxLength(blen);
    setTextLength(tlen);
    // A password's text never moves while it is typed, so it leaves no copy behind in
    // freed memory: only the one that the destructor wipes.
    if (isPassword) content.reserve(static_cast<size_t>(textLength));
}

Textbox::~Textbox() {
    if (isPassword) platform::wipe(content);
}

void Textbox::setPosition(int xx, int yy) {
    x = frame::column_on_screen(xx);
    y = frame::row_on_screen(yy);
}

void Textbox::setBoxLength(int blen) { boxLength = frame::width(blen); }

void Textbox::setTextLength(int tlen) {
    // The text keeps two columns free on each side inside the box, and an odd count is raised by
    // one: a box of 10 asked for 5 gives 6.
    textLength = (tlen >= 0 && tlen <= boxLength - 4) ? tlen : 0;
    if (textLength % 2 != 0) ++textLength;
}

int Textbox::getBoxLength() const { return boxLength; }

void Textbox::increase(char c) {
    // Bytes beyond textLength are dropped, so a password's reserved buffer is never outgrown.
    if (static_cast<int>(content.size()) < textLength) content.push_back(c);
}

void Textbox::decrease() {
    if (!content.empty()) content.pop_back();
}

std::string Textbox::getContent() const { return content; }

void Textbox::print() const {
    // The label covers one column per byte and the full-width colon two more.
    int box_x = x + static_cast<int>(frontText.size()) + 2;
    if (active) text_red();
    frame::draw(box_x, y, boxLength);
    go_to_x_y(x, y + 1);
    std::cout << frontText << "：";
    go_to_x_y(box_x + 2, y + 1);
    if (isPassword)
        std::cout << std::string(content.size(), '*');
    else
        std::cout << content;
    int pad = textLength - static_cast<int>(content.size());
    if (pad > 0) std::cout << std::string(static_cast<size_t>(pad), ' ');
    text_blue();
}

bool Textbox::click_on_Textbox(ClickCoord click) {
    int box_x = x + static_cast<int>(frontText.size()) + 2;
    active = frame::within(click.pressCoord, box_x, y, box_x + boxLength, y + 3) &&
             frame::within(click.releaseCoord, box_x, y, box_x + boxLength, y + 2);
    return active;
}
