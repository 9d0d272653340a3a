/*
 * Tests the record queries and the login check against cards in a Registers tree whose root is a
 * sentinel. The date and place queries print each match of a card's record list in list order,
 * newest first, from row 12 at column 20, and add to a counter the caller passes in. find_indoor
 * walks the tree and prints each card that is inside on its own line. verify_login takes an
 * eight-digit number and a password and fills the Student only on success. A failed login costs
 * about one hash whatever the reason, a token of fewer iterations is renewed on success, and a
 * token of too many iterations is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "console/win32-API.h"
#include "files_fixture.h"
#include "store/password_hash.h"
#include "store/password_token.h"
#include "support/console_test.h"

using namespace files_test;
using test::token_for;

namespace {

// A token of the given count whose salt and hash are zeros: for counts too costly to hash.
std::string unhashed_token(uint32_t iterations) {
    // One zero array serves as both salt and hash. This gives a well-formed token of any count
    // without the hashing that make or token_for would spend.
    const unsigned char zeros[password_hash::detail::kHashBytes] = {};
    return password_hash::detail::encode_token(iterations, zeros, zeros);
}

// Each test builds cards under a fresh sentinel root and reads the console back.
class Queries : public test::ConsoleTest {
protected:
    Queries() { consoleSize(); }

    // A list built newest first: the last pushed is the head.
    Node* card_with(const std::vector<Record>& oldest_first) {
        // next_id_ gives each card a distinct number.
        Node* n = add_card(root_, "n", next_id_++);
        for (const Record& r : oldest_first) push_record(n, true, r.money, r.site, r.date);
        return n;
    }

    // Rows 12 on at column 20: amount (12 cells), place (34), date.
    static std::string row_of(const std::string& amount, const std::string& site, int date) {
        // The amount is padded to 12 and the place to 34, which with an eight-digit date gives 54.
        // For example, "2.5" gets 9 spaces and "b" gets 33.
        std::string s = amount + std::string(12 - amount.size(), ' ') + site;
        return s + std::string(34 - site.size(), ' ') + std::to_string(date);
    }

    Registers registers_;
    // registers_ is declared before root_, so it exists when fresh() is called.
    Node* root_ = registers_.fresh();
    int next_id_ = 1;
};

TEST_F(Queries, DateRangeListsMatchesInListOrderFromRowTwelve) {
    // The range 20200105..20200110 includes both ends, so b, c and e match, 3 in all. They print
    // head first: e, c, b.
    Node* n = card_with({{1, "a", 20200101}, {2.5, "b", 20200105}, {3, "c", 20200110},
                         {4, "d", 20200111}, {5, "e", 20200105}});
    int num = 0;
    find_date_transaction(n->consume_head, 20200105, 20200110, num);
    EXPECT_EQ(num, 3);
    const test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(20, 12, 54), row_of("5", "e", 20200105));
    EXPECT_EQ(s.text(20, 13, 54), row_of("3", "c", 20200110));
    EXPECT_EQ(s.text(20, 14, 54), row_of("2.5", "b", 20200105));
    // Row 15 stays blank, so nothing beyond the three matches was printed.
    EXPECT_EQ(s.row(15), std::string(94, ' '));
    EXPECT_EQ(s.text(0, 12, 20), std::string(20, ' '));

    // One date, a reversed range, an empty list.
    platform::reset_console();
    consoleSize();
    struct Range {
        int begin, end, want;
    };
    // A one-day range matches b and e (2), a reversed range matches nothing, and a range past
    // every date matches nothing.
    for (const Range& r : {Range{20200105, 20200105, 2}, Range{20200110, 20200101, 0},
                           Range{20200112, 20991231, 0}}) {
        int count = 0;
        find_date_transaction(n->consume_head, r.begin, r.end, count);
        EXPECT_EQ(count, r.want) << r.begin << ".." << r.end;
    }
    int none = 0;
    // A null list prints nothing and leaves the counter at 0.
    find_date_transaction(nullptr, 0, 99999999, none);
    EXPECT_EQ(none, 0);
}

TEST_F(Queries, PlaceMatchesByteForByte) {
    Node* n = card_with({{1, "shop", 20200101}, {2, "shop ", 20200102}, {3, "Shop", 20200103},
                         {4, "", 20200104}, {5, "食堂", 20200105}, {6, "shop", 20200106}});
    struct Probe {
        std::string site;
        int want;
    };
    // Only an exact byte match counts: a trailing space, a change of case or a prefix misses,
    // while the empty place matches the one empty site.
    for (const Probe& p : {Probe{"shop", 2}, Probe{"shop ", 1}, Probe{"SHOP", 0}, Probe{"", 1},
                           Probe{"sho", 0}, Probe{"食堂", 1}}) {
        platform::reset_console();
        consoleSize();
        int num = 0;
        find_site_transaction(n->consume_head, p.site, num);
        EXPECT_EQ(num, p.want) << "[" << p.site << "]";
    }
    platform::reset_console();
    consoleSize();
    int num = 0;
    find_site_transaction(n->consume_head, "shop", num);
    // Both "shop" records print newest first: 6, then 1.
    EXPECT_EQ(test::screen().text(20, 12, 54), row_of("6", "shop", 20200106));
    EXPECT_EQ(test::screen().text(20, 13, 54), row_of("1", "shop", 20200101));
}

TEST_F(Queries, AMillionRecordsWalkWithoutRecursion) {
    Node* n = add_card(root_, "n", 1);
    // Neither query matches any of the million records, so both only walk the list. The counter is
    // shared across the two calls, so 0 means both found nothing.
    for (int i = 0; i < 1000000; ++i) push_record(n, true, 1, "", 20200101);
    int num = 0;
    find_date_transaction(n->consume_head, 20300101, 20301231, num);
    find_site_transaction(n->consume_head, "x", num);
    EXPECT_EQ(num, 0);
}

TEST_F(Queries, InsideLibraryListsEachCardOnItsOwnLineInPreorder) {
    // Every card except number 4 is made indoor, so five are counted.
    for (int id : {5, 3, 9, 1, 7, 4}) add_card(root_, "s" + std::to_string(id), id, 0, "", "c", "m", "k", false, id != 4);
    // The first line starts where the cursor was left; each line after it starts at column 0.
    go_to_x_y(10, 5);
    int num = 0;
    find_indoor(root_, num);
    EXPECT_EQ(num, 5);
    std::vector<std::string> expected;
    for (Node* node : nodes_below(root_))
        if (node->card.get_indoor())
            expected.push_back("s" + std::to_string(node->card.get_id()) + " c m k " +
                               std::to_string(node->card.get_id()));
    const test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(10, 5, int(expected[0].size())), expected[0]);
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(s.text(0, 5 + int(i), int(expected[i].size())), expected[i]);
    // Five lines from row 5 leave the cursor at column 0 of row 10.
    EXPECT_EQ(s.cursor.X, 0);
    EXPECT_EQ(s.cursor.Y, 10);

    // The sentinel is visited too, and so is its left subtree.
    root_->card.change_indoor();
    Node* neg = new Node("neg", "c", "m", "k", -3, 0, false, 99999997, true, false, "");
    add(*root_, *neg);
    num = 0;
    find_indoor(root_, num);
    // The five cards plus the now-indoor sentinel and the card of number -3 make 7.
    EXPECT_EQ(num, 7);
}

TEST_F(Queries, LoginChecksNumberAndPassword) {
    Node* plain = add_card(root_, "free", 20);
    plain->card.change_lock();  // frozen and never activated: still logs in
    Node* locked = add_card(root_, "guarded", 21);
    locked->card.change_password("pw");

    Student who("keep", "keep", "keep", "keep", 99);
    // An eight-digit number and an empty password log in to a card without a password.
    EXPECT_TRUE(verify_login(root_, "00000020", "", who));
    EXPECT_EQ(who.get_name(), "free");
    EXPECT_EQ(who.get_id(), 20);

    Student before("keep", "keep", "keep", "keep", 99);
    struct Refused {
        const char* id;
        const char* password;
    };
    // Seven or nine digits are refused even though the value is 20, as are an unknown number, a
    // password typed for a card without one, and a trailing space. None of these touches the
    // Student.
    for (const Refused& r : {Refused{"0000020", ""}, Refused{"000000020", ""}, Refused{"00000022", ""},
                             Refused{"00000020", "x"},
                             Refused{"00000021", "pw "}}) {
        Student s = before;
        EXPECT_FALSE(verify_login(root_, r.id, r.password, s)) << r.id << " / " << r.password;
        EXPECT_EQ(s.get_name(), "keep");
        EXPECT_EQ(s.get_id(), 99);
    }
    EXPECT_TRUE(verify_login(root_, "00000021", "pw", who));
    EXPECT_EQ(who.get_name(), "guarded");

    // 00000000 is the sentinel: a blank record.
    Student blank("x", "x", "x", "x", 5);
    // 00000000 reaches the sentinel and fills the Student with blanks and id 0.
    EXPECT_TRUE(verify_login(root_, "00000000", "", blank));
    EXPECT_EQ(blank.get_name(), "");
    EXPECT_EQ(blank.get_college(), "");
    EXPECT_EQ(blank.get_major(), "");
    EXPECT_EQ(blank.get_class_num(), "");
    EXPECT_EQ(blank.get_id(), 0);
}

// The one timed test: the kinds of failed login are compared with each other within one
// run, each the best of two tries, so that a loaded machine slows them all alike.
TEST_F(Queries, AFailedLoginTakesOneHashWhateverTheNumber) {
    add_card(root_, "guarded", 31, 0, password_hash::make("pw"));
    add_card(root_, "free", 32);
    // The costly token carries the largest count the token form takes, and the older one carries
    // 1000 iterations.
    add_card(root_, "costly", 33, 0, unhashed_token(password_hash::detail::kMaxIterations));
    add_card(root_, "older", 34, 0, unhashed_token(1000));
    struct Kind {
        const char* what;
        const char* id;
        double seconds;
    };
    // Each time starts at 1e9, so the first try always replaces it.
    Kind kinds[] = {{"wrong password", "00000031", 1e9},
                    {"unknown number", "00000039", 1e9},
                    {"card without a password", "00000032", 1e9},
                    {"token of too many iterations", "00000033", 1e9},
                    {"token of fewer iterations", "00000034", 1e9}};
    // The best of several tries each, interleaved, in processor time where the runtime
    // counts it (std::clock; the Windows runtime counts wall time): a refusal's cost is the
    // hashing it does, which a loaded machine stretches for no kind alone.
    for (int round = 0; round < 5; ++round) {
        for (Kind& k : kinds) {
            Student s;
            const std::clock_t start = std::clock();
            EXPECT_FALSE(verify_login(root_, k.id, "px", s)) << k.what;
            k.seconds = std::min(k.seconds, double(std::clock() - start) / CLOCKS_PER_SEC);
        }
    }
    const double wrong = kinds[0].seconds;
    for (const Kind& k : kinds)
        std::printf("%-30s %.6f s, %.3f of a wrong password\n", k.what, k.seconds, k.seconds / wrong);
    // Each refusal must take at least half the time of a wrong password, so every kind costs about
    // one hash. The costly token's upper bound shows it is never hashed at its own count.
    EXPECT_GE(kinds[1].seconds, 0.5 * wrong);
    EXPECT_GE(kinds[2].seconds, 0.5 * wrong);
    EXPECT_GE(kinds[3].seconds, 0.5 * wrong);
    EXPECT_LE(kinds[3].seconds, 2 * wrong) << "never hashed at its own count";
    EXPECT_GE(kinds[4].seconds, 0.5 * wrong) << "made up to a hash at the current count";
}

TEST_F(Queries, ALoginRenewsATokenOfFewerIterationsOnly) {
    // A one-iteration token: a refused login must leave it as it is, while an accepted one
    // replaces it with a token at the current count.
    const std::string old_token = token_for("pw", 1);
    Node* old_card = add_card(root_, "old", 41, 0, old_token);
    Student s;
    EXPECT_FALSE(verify_login(root_, "00000041", "px", s));
    EXPECT_EQ(old_card->card.get_password(), old_token) << "a refused login changes nothing";
    EXPECT_TRUE(verify_login(root_, "00000041", "pw", s));
    const std::string renewed = old_card->card.get_password();
    EXPECT_EQ(renewed.rfind("pbkdf2-sha256$600000$", 0), 0u) << renewed;
    EXPECT_TRUE(password_hash::matches(renewed, "pw"));

    const std::string current = password_hash::make("pw");
    Node* current_card = add_card(root_, "current", 42, 0, current);
    EXPECT_TRUE(verify_login(root_, "00000042", "pw", s));
    // A token already at the current count is kept exactly as it was.
    EXPECT_EQ(current_card->card.get_password(), current);
}

TEST_F(Queries, ATokenOfFarMoreIterationsIsRefusedAsAWrongPassword) {
    // The largest count the token form takes would cost half a minute a try.
    struct Case {
        uint32_t iterations;
        int id;
        const char* typed;
    };
    // One count just past the checked maximum and the largest count the form takes. Both tokens
    // are well formed, yet both are refused, leaving the Student and the stored token unchanged.
    for (const Case& c : {Case{password_hash::detail::kMaxCheckedIterations + 1, 51, "pw"},
                          Case{password_hash::detail::kMaxIterations, 52, ""}}) {
        const std::string token = unhashed_token(c.iterations);
        ASSERT_TRUE(password_hash::is_hash(token)) << token;
        Node* n = add_card(root_, "costly", c.id, 0, token);
        Student s("keep", "keep", "keep", "keep", 99);
        EXPECT_FALSE(verify_login(root_, "000000" + std::to_string(c.id), c.typed, s)) << token;
        EXPECT_EQ(s.get_name(), "keep");
        EXPECT_EQ(n->card.get_password(), token);
    }
}

}  // namespace
