// Console set-up and restore, cursor, colours, clearing and click reading.
#ifndef WIN32_API_H
#define WIN32_API_H

#include "platform/console_api.h"

const int COL = 93;  // last console column
const int ROW = 24;  // last console row

// One console state for the whole program.
extern HANDLE hOut;
extern HANDLE hIn;
extern INPUT_RECORD inRec;
extern DWORD cNumRead;
extern CONSOLE_SCREEN_BUFFER_INFO csbiInfo;
extern WORD OldColorAttrs;
extern DWORD OldMode;
extern CONSOLE_FONT_INFOEX OldFont;

struct ClickCoord {
    COORD pressCoord;
    COORD releaseCoord;
};

void initialize();
void consoleSize();
void mode();
void font();
void hide_cursor();
void go_to_x_y(int x, int y);
void cls();
void text_blue();
void text_red();
// Gives back what the set-up found and changed (input mode, code pages, font, screen
// buffer and window size, cursor, title), sets grey on black and ends the process with
// status 1. What the set-up could not read is left as it is.
[[noreturn]] void reset();
// The same giving back, without the end: for every other way out.
void give_back_console();

// Reads one console input record into inRec; an interrupt (platform::is_interrupt) that
// came while release() waited is read first. When the read delivers none, runs the
// shutdown hook, gives the console back and ends the program with status 3 and a message
// on standard error.
void read_record();

COORD press();
COORD release();
ClickCoord have_a_click();

// Forgets what the set-up saved, as before it ran (tests start each case afresh).
void forget_saved_console_state();

#endif
