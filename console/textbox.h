/*
 * Declares Textbox. Its setters keep the text field inside the frame, only click_on_Textbox
 * changes active, and a password box prints masked and wipes its content when destroyed.
 */
#ifndef TEXTBOX_H
#define TEXTBOX_H

#include <string>

#include "console/win32-API.h"

class Textbox {
public:
    Textbox(int xx, int yy, int blen, int tlen, std::string front, bool is_password);
    ~Textbox();

    void setPosition(int xx, int yy);
    void setBoxLength(int blen);
    void setTextLength(int tlen);
    int getBoxLength() const;
    void increase(char c);
    void decrease();
    std::string getContent() const;
    void print() const;
    bool click_on_Textbox(ClickCoord click);

private:
    int x;
    int y;
    int boxLength;
    int textLength;
    std::string content;
    std::string frontText;
    bool active;
    bool isPassword;
};

#endif
