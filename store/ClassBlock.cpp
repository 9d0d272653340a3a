#include "store/Class.h"

#include <iomanip>
#include <iostream>
#include <utility>

#include "console/screen_text.h"
#include "store/record_arena.h"

Block::Block(double money_, std::string site_, int date_)
    : next(nullptr), money(money_), site(std::move(site_)), date(date_) {}

// A copy is a fresh record, never a second member of the original's list.
Block::Block(const Block& other)
    : next(nullptr), money(other.money), site(other.site), date(other.date) {}

double Block::get_money() const { return money; }
const std::string& Block::get_site() const { return site; }
int Block::get_date() const { return date; }

void Block::show() const {
    // Default double formatting (6 significant digits); widths pad but never cut.
    std::cout << std::left << std::setw(12) << money << std::setw(34) << screen_text(site) << date
              << std::flush;
}

static_assert(alignof(Block) <= RecordArena::kAlign, "the record arena aligns to pointers");
void* Block::operator new(size_t size) { return RecordArena::blocks().allocate(size); }
void Block::operator delete(void* p, size_t size) noexcept { RecordArena::release(p, size); }
