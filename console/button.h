/*
 * Declares Button. The setters keep its coordinates, width and height clamped, but print always
 * draws three rows, whatever height holds.
 */
#ifndef BUTTON_H
#define BUTTON_H

#include <string>

#include "console/win32-API.h"

class Button {
public:
    Button(int xx, int yy, std::string cont);
    ~Button();

    void setPosition(int xx, int yy);
    void setLength(int len);
    void setHeight(int high);
    int getLength() const;
    int getHeight() const;
    void print() const;
    bool click_on_button(ClickCoord click) const;

private:
    int x;
    int y;
    int length;
    int height;
    std::string content;
};

#endif
