// The student's login form, the student menu with its info panel, logging out and the
// activation scene, driven through the scripted console.
#include <string>
#include <vector>

#include "screens/scene.h"
#include "student_test_fixture.h"

namespace student_test {
namespace {

class StudentLogin : public StudentScene {
protected:
    void log_in(const std::string& id, const std::string& password) {
        type_into(kLoginId, id);
        if (!password.empty()) type_into(kLoginPassword, password);
        click(kLogin);
    }
};

TEST_F(StudentLogin, MalformedStudentNumberGetsTheFormatBoxAndKeepsTheTypedText) {
    card(12345678);
    struct Case {
        const char* id;
        const char* password;
    };
    const std::vector<Case> cases = {{"", ""}, {"1234567", ""}, {"1234567a", "abc"},
                                     {"123456789", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dev.boxes.clear();
        dev.frames.clear();
        log_in(c.id, c.password);
        EXPECT_THROW(scene_student_login(), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
        // Redrawn after the box: still the login form, the texts as typed.
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生登录"));
        const std::string typed = std::string(c.id).substr(0, 20);
        EXPECT_TRUE(shows(last(), 38, 8, typed + "  "));
        EXPECT_TRUE(shows(last(), 38, 13, std::string(std::string(c.password).size(), '*') + " "));
    }
}

TEST_F(StudentLogin, UnknownNumberAndWrongPasswordGetTheSameLoginBox) {
    card(12345678, "Li", 0, true, false, password_token());
    card(22222222);  // no password set
    struct Case {
        const char* id;
        const char* password;
    };
    const std::vector<Case> cases = {
        {"87654321", ""},         // nobody has that number
        {"12345678", "secret1"},  // the password differs in case
        {"22222222", "x"},        // no password set: only the empty text logs in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dev.boxes.clear();
        log_in(c.id, c.password);
        EXPECT_THROW(scene_student_login(), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"学号或密码错误");
        EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
        EXPECT_EQ(dev.boxes[0].type, static_cast<UINT>(MB_OK));
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生登录"));
        EXPECT_TRUE(shows(last(), 38, 8, c.id));
    }
}

TEST_F(StudentLogin, CorrectPasswordOpensTheStudentMenu) {
    card(12345678, "Li", 0, true, false, password_token());
    log_in("12345678", kPassword);
    EXPECT_THROW(scene_student_login(), test::ScriptEnd);
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作"));
    EXPECT_TRUE(shows(last(), 10, 9, u8"姓名:Li"));
}

TEST_F(StudentLogin, InfoPanelShowsTheCardWithTheBalanceInRed) {
    // Leading zeros of the typed number are not kept; a frozen card that was never
    // activated still logs in.
    Node* node = card(123456, "Wang", 12.5, false, true);
    log_in("00123456", "");
    EXPECT_THROW(scene_student_login(), test::ScriptEnd);
    ASSERT_TRUE(dev.boxes.empty());
    const test::Frame& f = last();
    EXPECT_TRUE(shows(f, 34, 3, u8"欢迎使用Nelk校园卡管理系统"));
    EXPECT_TRUE(shows(f, 5, 5, u8"> 学生操作"));
    const std::vector<std::pair<int, std::string>> lines = {
        {7, u8"该卡余额:12.5"}, {9, u8"姓名:Wang"},  {11, u8"学号:123456"}, {13, u8"学院:CS"},
        {15, u8"专业:SE"},      {17, u8"班级:2001"}, {19, u8"卡号:100123456"}};
    for (const auto& line : lines) {
        EXPECT_TRUE(shows(f, 10, line.first, line.second));
        const WORD colour = line.first == 7 ? 252 : 249;
        for (int x = 10; x < 10 + cells_of(line.second); ++x) {
            EXPECT_EQ(f.attr(x, line.first), colour) << "row " << line.first << " col " << x;
        }
    }
    EXPECT_TRUE(shows(f, 10, 11, u8"学号:123456 "));
    for (const char* caption : {u8"密码相关操作", u8"查询消费记录", u8"查询充值记录", u8" 激活校园卡 ",
                                u8"注销"}) {
        EXPECT_TRUE(contains(f, caption)) << caption;
    }
    EXPECT_FALSE(contains(f, u8"返回"));
    EXPECT_EQ(node->card.get_lock(), true);
    EXPECT_EQ(node->card.get_activation(), false);
}

// The password box takes as much as the password forms store; its frame widens to the
// right, and nothing else moves.
TEST_F(StudentLogin, TheNumberBoxTakesTwentyCharactersAndThePasswordBoxThirtySix) {
    type_into(kLoginId, std::string(22, '1'));
    type_into(kLoginPassword, std::string(38, 'p'));
    EXPECT_THROW(scene_student_login(), test::ScriptEnd);
    const test::Frame& f = last();
    EXPECT_TRUE(shows(f, 38, 8, std::string(20, '1') + "  "));
    EXPECT_TRUE(shows(f, 38, 13, std::string(36, '*') + u8" ┃"));
    auto line = [](int inner) {
        std::string s;
        for (int i = 0; i < inner; ++i) s += u8"━";
        return s;
    };
    EXPECT_TRUE(shows(f, 36, 7, u8"┏" + line(24) + u8"┓ "));
    EXPECT_TRUE(shows(f, 36, 9, u8"┗" + line(24) + u8"┛ "));
    EXPECT_TRUE(shows(f, 35, 12, u8" ┏" + line(38) + u8"┓ "));
    EXPECT_TRUE(shows(f, 30, 13, u8"密码：┃"));
    EXPECT_TRUE(shows(f, 75, 13, u8"┃ "));
    EXPECT_TRUE(shows(f, 35, 14, u8" ┗" + line(38) + u8"┛ "));
    EXPECT_TRUE(shows(f, 44, 16, u8"┏━━━━━━┓"));
    EXPECT_TRUE(shows(f, 44, 17, u8"┃ 登录 ┃"));
    EXPECT_EQ(trimmed_row(f, 15), "");
}

// A password as long as the set-password form takes is the one the login then takes.
TEST_F(StudentLogin, ThePasswordOfThirtySixCharactersSetAtTheFormLogsIn) {
    const std::string longest = "abcdefghij ABCDEFGHIJ 0123456789 !@#";
    ASSERT_EQ(longest.size(), 36u);
    Node* node = card(12345678, "Li", 0, true);
    log_in("12345678", "");
    click(kMenuPassword);
    click(kSetPassword);
    type_into(kPassword1, longest);
    type_into(kPassword2, longest);
    click(kPasswordConfirm);
    click(kBack);    // from the password menu
    click(kLogout);  // and the login form returns with the student menu
    scene_student_login();
    EXPECT_TRUE(password_hash::is_hash(node->card.get_password()));
    Student who;
    EXPECT_FALSE(verify_login(root, "12345678", longest.substr(0, 20), who));

    dev.frames.clear();
    log_in("12345678", longest);
    EXPECT_THROW(scene_student_login(), test::ScriptEnd);
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 "));
}

TEST_F(StudentLogin, ZerosLogInToTheSentinelCard) {
    log_in("00000000", "");
    EXPECT_THROW(scene_student_login(), test::ScriptEnd);
    ASSERT_TRUE(dev.boxes.empty());
    EXPECT_TRUE(shows(last(), 10, 7, u8"该卡余额:0 "));
    EXPECT_TRUE(shows(last(), 10, 9, u8"姓名: "));
    EXPECT_TRUE(shows(last(), 10, 11, u8"学号:0 "));
    EXPECT_TRUE(shows(last(), 10, 19, u8"卡号:100000000 "));
}

class StudentPanel : public StudentScene {};

TEST_F(StudentPanel, BalanceInTheStreamsDefaultForm) {
    struct Case {
        double money;
        const char* shown;
    };
    const std::vector<Case> cases = {{0, u8"0 "},
                                     {12.5, u8"12.5 "},
                                     {0.1 + 0.2, u8"0.3 "},
                                     {1234567, u8"1.23457e+06 "},
                                     {0.00001, u8"1e-05 "}};
    Node* node = card(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        node->card.change_money(c.money);
        cls();
        print_person_infomation(student_of(node));
        EXPECT_TRUE(shows(test::screen(), 10, 7, std::string(u8"该卡余额:") + c.shown));
    }
}

TEST_F(StudentPanel, AReissuedCardShowsItsOwnNumber) {
    Node* node = card(20210001);
    node->card.change_num(320210001);  // reissued twice
    print_person_infomation(student_of(node));
    EXPECT_TRUE(shows(test::screen(), 10, 19, u8"卡号:320210001 "));
    EXPECT_TRUE(shows(test::screen(), 10, 11, u8"学号:20210001 "));
}

TEST_F(StudentPanel, AControlByteInATextShowsInOneCellOnItsOwnRow) {
    for (char c : test::control_bytes()) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        const std::string b(1, c);
        const std::string name = "王" + b + "伟";  // GBK, as the register holds it
        const Node* node = test::add_card(root, name, 20210000 + static_cast<unsigned char>(c), 0,
                                          "", "E" + b + "E", "A" + b + "I", "C" + b + "2");
        cls();
        print_person_infomation(student_of(node));
        const test::Snapshot s = test::screen();
        const std::vector<std::pair<int, std::string>> rows = {
            {9, u8"姓名:王?伟"}, {13, u8"学院:E?E"}, {15, u8"专业:A?I"}, {17, u8"班级:C?2"}};
        for (const auto& row : rows)
            EXPECT_EQ(trimmed_row(s, row.first), std::string(10, ' ') + row.second);
        for (int r : {8, 10, 12, 14, 16, 18}) EXPECT_EQ(trimmed_row(s, r), "") << "row " << r;
        EXPECT_EQ(node->card.get_student().get_name(), name);
    }
}

// A text of the register that ends in a lone lead byte: the byte shows as "?" in its
// own cell, and the label after the cursor move, on the next row, starts clean (the lead
// byte and the label's first byte would make a character: 0xB0 0xD1 is one).
TEST_F(StudentPanel, ALoneLeadByteAtTheEndOfAFieldSpoilsNoRowAfterIt) {
    for (const char lead : {'\x81', '\xB0', '\xFE'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(lead)));
        const std::string b(1, lead);
        const int id = 20240000 + static_cast<unsigned char>(lead);
        const Node* node = test::add_card(root, "张" + b, id, 0, "", "E" + b, "A" + b, "C" + b);
        cls();
        print_person_infomation(student_of(node));
        const test::Snapshot s = test::screen();
        const std::vector<std::pair<int, std::string>> rows = {
            {9, u8"姓名:张?"},
            {11, u8"学号:" + std::to_string(id)},
            {13, u8"学院:E?"},
            {15, u8"专业:A?"},
            {17, u8"班级:C?"},
            {19, u8"卡号:" + std::to_string(node->card.get_num())}};
        for (const auto& row : rows)
            EXPECT_EQ(trimmed_row(s, row.first), std::string(10, ' ') + row.second);
    }
}

TEST_F(StudentLogin, LogoutGoesBackToTheWelcomeScreen) {
    card(12345678);
    dev.click(55, 11);  // the start question: no archive
    dev.click(62, 15);  // "学生操作"
    log_in("12345678", "");
    click(kLogout);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    const test::Frame& f = last();
    EXPECT_TRUE(contains(f, u8"学生操作"));
    EXPECT_TRUE(contains(f, u8"管理员操作"));
    EXPECT_FALSE(contains(f, u8"> 学生登录"));
    EXPECT_FALSE(contains(f, u8"该卡余额"));
}

TEST_F(StudentLogin, LogoutReturnsFromTheLoginFormAtOnce) {
    card(12345678);
    log_in("12345678", "");
    click(kLogout);
    scene_student_login();  // returns: no further read
    EXPECT_EQ(dev.pending(), 0u);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作"));
}

// Nothing of the typed password is left in the memory that the login form frees by the
// time it has ended: not in its box, not in the copies the check made, also when the
// check renews a token of fewer iterations.
TEST_F(StudentLogin, NoCopyOfTheTypedPasswordOutlivesTheForm) {
    const std::string typed = "Login-typed-secret-31-past-thirty";
    struct Case {
        const char* what;
        int id;
        std::string token;
    };
    const std::vector<Case> cases = {{"current token", 12345678, password_hash::make(typed)},
                                     {"older token", 22345678, test::token_for(typed, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* node = card(c.id, "Li", 0, true, false, c.token);
        log_in(std::to_string(c.id), typed);
        click(kLogout);
        EXPECT_EQ(freed_copies_of(typed, [] { scene_student_login(); }), 0);
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作")) << "logged in";
        EXPECT_TRUE(password_hash::matches(node->card.get_password(), typed));
    }
}

class StudentActivation : public StudentScene {};

TEST_F(StudentActivation, ActivatesAtTheFirstDrawingAndReportsAfterwards) {
    Node* node = card(12345678, "Li", 0, false);
    click(kClose);       // the exit confirmation...
    click(kSignOutNo);   // ...cancelled: the scene draws, and so acts, again
    click(kBack);
    scene_student_active_card(student_of(node));
    ASSERT_GE(dev.frames.size(), 3u);
    const test::Frame& first = dev.frames[0];
    EXPECT_TRUE(shows(first, 5, 5, u8"> 学生操作 > 激活校园卡"));
    EXPECT_TRUE(shows(first, 38, 9, u8"成功激活该卡"));
    EXPECT_TRUE(contains(first, u8"返回"));
    EXPECT_TRUE(contains(first, u8"退出"));
    const test::Frame& again = dev.frames.back();
    EXPECT_TRUE(shows(again, 38, 9, u8"该卡已激活，激活失败"));
    EXPECT_TRUE(node->card.get_activation());
    EXPECT_TRUE(dev.sleeps.empty());
}

TEST_F(StudentActivation, ASecondVisitFromTheMenuFindsTheCardActive) {
    Node* node = card(12345678, "Li", 0, false);
    click(kMenuActivate);
    click(kBack);
    click(kMenuActivate);
    EXPECT_THROW(scene_student_choice(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 38, 9, u8"该卡已激活，激活失败"));
    EXPECT_TRUE(node->card.get_activation());
    // In between, the student menu was drawn again.
    bool menu_seen = false;
    for (const test::Frame& f : dev.frames) menu_seen = menu_seen || shows(f, 5, 5, u8"> 学生操作 ");
    EXPECT_TRUE(menu_seen);
}

}  // namespace
}  // namespace student_test
