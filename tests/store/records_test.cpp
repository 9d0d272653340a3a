/*
 * Checks the card records: the priority each Card draws from platform::rand when it is made, the
 * card number worked out from the student number, the setters, a password kept only as a hash, the
 * blank sentinel Node, a copied Block losing its link, and the one line each show prints. Tests
 * that read priorities call platform::srand(1) first, because every Card draws the next number of
 * that shared sequence, the one inside a Node included, in the order the objects are built.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "platform/console_api.h"
#include "store/Class.h"
#include "store/password_hash.h"

TEST(Rand, FollowsTheWindowsRuntimeSequence) {
    // After srand(1) the first five draws are fixed, and 100000 more must each stay within
    // 0..32767.
    platform::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(platform::rand(), e);
    for (int i = 0; i < 100000; ++i) {
        int r = platform::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Card, EachCardDrawsOnePriorityInOrderOfMaking) {
    platform::srand(1);
    // The sentinel is built first, so its card takes 41, the first draw; a, b and c follow with
    // the next three, whichever constructor each uses.
    Node sentinel;
    Card a(Student("a", "b", "c", "d", 1));
    Card b("a", "b", "c", "d", 2);
    Card c("a", "b", "c", "d", 3, 9.5, true, 300000003, true, true, "");
    EXPECT_EQ(sentinel.card.get_value(), 41);
    EXPECT_EQ(a.get_value(), 18467);
    EXPECT_EQ(b.get_value(), 6334);
    EXPECT_EQ(c.get_value(), 26500);
}

TEST(Card, NewCardForAStudent) {
    Card card(Student("张三", "计算机学院", "软件工程", "1班", 12345));
    EXPECT_EQ(card.get_id(), 12345);
    EXPECT_EQ(card.get_student().get_id(), 12345);
    // The card number is 100000000 plus the student number: 100000000 + 12345 = 100012345.
    EXPECT_EQ(card.get_num(), 100012345);
    EXPECT_EQ(card.get_money(), 0.0);
    EXPECT_FALSE(card.get_lock());
    EXPECT_FALSE(card.get_indoor());
    EXPECT_FALSE(card.get_activation());
    EXPECT_EQ(card.get_password(), "");
    EXPECT_EQ(card.get_student().get_name(), "张三");
    EXPECT_EQ(card.get_student().get_college(), "计算机学院");
    EXPECT_EQ(card.get_student().get_major(), "软件工程");
    EXPECT_EQ(card.get_student().get_class_num(), "1班");
}

TEST(Card, LargestStudentNumberGivesCardNumberWithoutOverflow) {
    // 100000000 + 2147483647 = 2247483647 is past the largest int, so the exact 64-bit value comes
    // out only if the sum is not done in int.
    Card card("n", "c", "m", "k", 2147483647);
    EXPECT_EQ(card.get_num(), int64_t{2247483647});
}

TEST(Card, ArchiveConstructorTakesEverythingButThePriority) {
    platform::srand(1);
    Card card("n", "c", "m", "k", 42, 12.5, true, 300000042, true, true, "stored");
    EXPECT_EQ(card.get_id(), 42);
    EXPECT_EQ(card.get_student().get_id(), 42);
    EXPECT_EQ(card.get_money(), 12.5);
    EXPECT_TRUE(card.get_lock());
    EXPECT_EQ(card.get_num(), 300000042);
    EXPECT_TRUE(card.get_indoor());
    EXPECT_TRUE(card.get_activation());
    EXPECT_EQ(card.get_password(), "stored");
    // The priority is still drawn, not read from the arguments: 41, the first value after
    // srand(1).
    EXPECT_EQ(card.get_value(), 41);
}

TEST(Card, ChangersToggleOrSet) {
    Card card("n", "c", "m", "k", 7);
    card.change_lock();
    EXPECT_TRUE(card.get_lock());
    card.change_lock();
    EXPECT_FALSE(card.get_lock());
    card.change_indoor();
    EXPECT_TRUE(card.get_indoor());
    card.change_indoor();
    EXPECT_FALSE(card.get_indoor());
    // Two calls leave activation true, so change_activation sets the flag where change_lock and
    // change_indoor toggle theirs.
    card.change_activation();
    card.change_activation();
    EXPECT_TRUE(card.get_activation());
    card.change_money(88.25);
    EXPECT_EQ(card.get_money(), 88.25);
    card.change_num(200000007);
    EXPECT_EQ(card.get_num(), 200000007);
    card.change_value(0);
    EXPECT_EQ(card.get_value(), 0);
    EXPECT_EQ(card.get_id(), 7);
}

TEST(Card, PasswordIsStoredOnlyAsItsHash) {
    Card card("n", "c", "m", "k", 7);
    card.change_password("secret1");
    const std::string stored = card.get_password();
    // The stored text must not contain the plain password, yet it must still match it under
    // password_hash::matches.
    EXPECT_EQ(stored.find("secret1"), std::string::npos);
    EXPECT_TRUE(password_hash::is_hash(stored));
    EXPECT_TRUE(password_hash::matches(stored, "secret1"));
}

TEST(Card, GetStudentGivesTheHolderItself) {
    Card card("n", "c", "m", "k", 7);
    // The rename lasts, so get_student hands back the card's own Student, not a copy.
    card.get_student().change_name("renamed");
    EXPECT_EQ(card.get_student().get_name(), "renamed");
}

TEST(Student, CopyAndChangers) {
    Student s("n", "c", "m", "k", 5);
    Student copy(s);
    s.change_name("N");
    s.change_college("C");
    s.change_major("M");
    s.change_class_num("K");
    s.change_id(6);
    // The copy keeps the old name and number after every changer has run on the original.
    EXPECT_EQ(copy.get_name(), "n");
    EXPECT_EQ(copy.get_id(), 5);
    EXPECT_EQ(s.get_name(), "N");
    EXPECT_EQ(s.get_college(), "C");
    EXPECT_EQ(s.get_major(), "M");
    EXPECT_EQ(s.get_class_num(), "K");
    EXPECT_EQ(s.get_id(), 6);
}

TEST(Node, SentinelIsABlankCardNumberZero) {
    // A default Node has student number 0, hence card number 100000000, empty texts, zero counts
    // and no links.
    Node n;
    EXPECT_EQ(n.card.get_id(), 0);
    EXPECT_EQ(n.card.get_num(), 100000000);
    EXPECT_EQ(n.card.get_money(), 0.0);
    EXPECT_EQ(n.card.get_password(), "");
    EXPECT_EQ(n.card.get_student().get_name(), "");
    EXPECT_EQ(n.get_total_consume(), 0);
    EXPECT_EQ(n.get_total_recharge(), 0);
    EXPECT_EQ(n.lson, nullptr);
    EXPECT_EQ(n.rson, nullptr);
    EXPECT_EQ(n.father, nullptr);
    EXPECT_EQ(n.recharge_head, nullptr);
    EXPECT_EQ(n.consume_head, nullptr);
}

TEST(Node, CountsOnlyRise) {
    Node n(Student("n", "c", "m", "k", 9));
    n.change_total_consume();
    n.change_total_consume();
    n.change_total_recharge();
    EXPECT_EQ(n.get_total_consume(), 2);
    EXPECT_EQ(n.get_total_recharge(), 1);
    EXPECT_EQ(n.card.get_num(), 100000009);
}

TEST(Node, ArchiveConstructorKeepsTheFileFields) {
    // The stored card number 400000009 is kept rather than worked out again from number 9.
    Node n("n", "c", "m", "k", 9, 3.5, false, 400000009, true, false, "");
    EXPECT_EQ(n.card.get_num(), 400000009);
    EXPECT_EQ(n.card.get_money(), 3.5);
    EXPECT_TRUE(n.card.get_indoor());
    EXPECT_EQ(n.get_total_consume(), 0);
    EXPECT_EQ(n.lson, nullptr);
    EXPECT_EQ(n.consume_head, nullptr);
}

TEST(Block, CopyIsNotLinked) {
    Block older(1, "a", 20200101);
    Block b(12.5, "食堂", 20200701);
    b.next = &older;
    Block copy(b);
    // Money, site and date are copied but next is not, so a copy is never tied into another card's
    // list.
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.get_money(), 12.5);
    EXPECT_EQ(copy.get_site(), "食堂");
    EXPECT_EQ(copy.get_date(), 20200701);
}

TEST(CardShow, PrintsOneLineAndFlushes) {
    Node sentinel;
    Card card(Student("张三", "计算机学院", "软件工程", "1班", 12345));
    CoutCapture out;
    sentinel.card.show();
    // The sentinel's four empty fields, each followed by a space, give four spaces before its 0;
    // each show must also flush at least once.
    EXPECT_EQ(out.text(), "    0\n");
    EXPECT_GE(out.take_syncs(), 1);
    out.clear();
    card.show();
    EXPECT_EQ(out.text(), std::string("张三 计算机学院 软件工程 1班 12345\n"));
    EXPECT_GE(out.take_syncs(), 1);
}

TEST(BlockShow, AmountSiteAndDateColumns) {
    struct Case {
        double money;
        std::string site;
        int date;
        std::string expected;
    };
    // A site of exactly 34 characters fills its column, so the date follows it with no space.
    const std::string site34(34, 'x');
    // The amount column is 12 wide and left-aligned with six significant digits, so 1234567 prints
    // as 1.23457e+06 and 99999.99 rounds to 100000; the site pads to 34, and the date follows with
    // no newline.
    const Case cases[] = {
        {12.5, "食堂", 20200701,
         "12.5        食堂" + std::string(30, ' ') + "20200701"},
        {100, "", 20200702, "100         " + std::string(34, ' ') + "20200702"},
        {1234567, "a", 1, "1.23457e+06 a" + std::string(33, ' ') + "1"},
        {99999.99, "b", 2, "100000      b" + std::string(33, ' ') + "2"},
        {0, site34, 3, "0           " + site34 + "3"},
        // Nothing is cut: a long amount or site pushes what follows along.
        {1.5e-100, "s", 4, "1.5e-100    s" + std::string(33, ' ') + "4"},
        {-1.23456e-100, "s", 5, "-1.23456e-100s" + std::string(33, ' ') + "5"},
        {1, site34 + "yz", 6, "1           " + site34 + "yz6"},
    };
    for (const Case& c : cases) {
        CoutCapture out;
        Block(c.money, c.site, c.date).show();
        EXPECT_EQ(out.text(), c.expected) << c.money;
        EXPECT_GE(out.take_syncs(), 1) << "held back";
    }
}
