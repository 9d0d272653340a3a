// Setting many card passwords at once: each is a costly hash, so they share the cores.
#ifndef STORE_CARD_PASSWORDS_H
#define STORE_CARD_PASSWORDS_H

#include <string>
#include <vector>

#include "store/Class.h"

struct PlainPassword {
    Card* card;
    std::string text;
};

// Card::change_password for each, on up to as many threads as the machine has cores
// (at most 8); returns when every card holds its new token.
void change_passwords(const std::vector<PlainPassword>& todo);

#endif
