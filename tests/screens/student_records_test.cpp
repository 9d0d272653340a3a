// The record menus and the four record queries, by date range and by place.
#include <sstream>
#include <string>
#include <vector>

#include "screens/scene.h"
#include "student_test_fixture.h"

namespace student_test {
namespace {

// One row as the query prints it from column 20: amount in 12 cells, place in 34, date.
std::string row_text(double money, const std::string& site, int date) {
    // The amount goes through a default ostringstream, so 50.5 prints as "50.5" and 100 as "100",
    // with no fixed decimals. For example, row_text(8, "canteen ", 20200705) gives "8", 11 blanks,
    // "canteen ", 26 blanks and then "20200705", 54 characters in all.
    std::ostringstream amount;
    amount << money;
    std::string row = amount.str();
    // Pads the amount to 12 cells, so the place starts 12 cells after the amount, at column 32
    // once the 20 leading cells are added.
    row.resize(12, ' ');
    std::string place = site;
    // A place of 34 characters or more is left whole, so the date follows it directly; the
    // 36-character place in ThePlaceBoxTakesThirtySixCharacters relies on this.
    if (place.size() < 34) place.resize(34, ' ');
    return row + place + std::to_string(date);
}

// The tests queue their clicks and keys before calling a scene. The scene uses them up, and the
// script running out ends it with test::ScriptEnd, which almost every test expects.
class StudentRecords : public StudentScene {
protected:
    StudentRecords() {
        // Card 12345678 with a balance of 80; the menu test expects that balance and the name
        // "Li".
        node = card(12345678, "Li", 80);
        // Newest first, as the card machine leaves them.
        push_record(node, true, 5, "canteen", 20200701);
        // The four `true` records are what the consume queries list and the two `false` ones are
        // what the recharge queries list. The listing comes out in reverse of push order: 8, 7, 6,
        // 5.
        push_record(node, true, 6, "shop", 20200702);
        push_record(node, true, 7, "canteen", 20200703);
        // The trailing blank keeps this place apart from "canteen", so the by-place test can show
        // that matching is exact.
        push_record(node, true, 8, "canteen ", 20200705);
        push_record(node, false, 100, "bank", 20200601);
        push_record(node, false, 50.5, "bank", 20200610);
    }

    // An empty argument leaves its box untouched, so the malformed-date cases can confirm with a
    // box left empty.
    void by_date(const std::string& begin, const std::string& end) {
        if (!begin.empty()) type_into(kBeginDate, begin);
        if (!end.empty()) type_into(kEndDate, end);
        click(kQueryConfirm);
    }
    void by_place(const std::string& place) {
        if (!place.empty()) type_into(kPlace, place);
        click(kQueryConfirm);
    }

    // The header row, the listed rows from row 12 on and the count; nothing below.
    ::testing::AssertionResult listed(const test::Snapshot& s,
                                      const std::vector<std::string>& rows) {
        // Header cells sit on row 11 at columns 20, 32 and 66, which matches row_text: 20 + 12 =
        // 32, and 32 + 34 = 66.
        if (!shows(s, 20, 11, u8"金额") || !shows(s, 32, 11, u8"地点") ||
            !shows(s, 66, 11, u8"日期")) {
            return ::testing::AssertionFailure() << "no header row\n" << s.dump();
        }
        // The trailing blank makes sure nothing follows the count, such as a character left over
        // from a longer earlier count.
        const std::string count = u8"共 " + std::to_string(rows.size()) + u8"条查询记录 ";
        // Calls shows again to return its own failure, which carries its message.
        if (!shows(s, 40, 10, count)) return shows(s, 40, 10, count);
        // Rows 12 to 24 are 13 rows. Each row past the expected list must be empty, so rows left
        // over from an earlier, longer result fail the check.
        for (int r = 12; r <= 24; ++r) {
            const size_t k = static_cast<size_t>(r - 12);
            const std::string want = k < rows.size() ? std::string(20, ' ') + rows[k] : "";
            if (trimmed_row(s, r) != want) {
                return ::testing::AssertionFailure()
                       << "row " << r << ": \"" << trimmed_row(s, r) << "\" instead of \""
                       << want << "\"\n"
                       << s.dump();
            }
        }
        return ::testing::AssertionSuccess();
    }

    Node* node = nullptr;
};

TEST_F(StudentRecords, ByDateListsTheRecordsWithinBothBoundsInListOrder) {
    struct Case {
        const char* begin;
        const char* end;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"20200702", "20200705",
         {row_text(8, "canteen ", 20200705), row_text(7, "canteen", 20200703),
          row_text(6, "shop", 20200702)}},
        {"20200703", "20200703", {row_text(7, "canteen", 20200703)}},  // equal bounds
        {"20200705", "20200701", {}},                                  // reversed: nothing
        {"20200706", "99999999", {}},
        {"00000000", "20200701", {row_text(5, "canteen", 20200701)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + ".." + c.end);
        // Boxes are cleared for each case, so the empty check further down covers only this case.
        dev.boxes.clear();
        by_date(c.begin, c.end);
        // Each call uses up the script that by_date queued for this case.
        EXPECT_THROW(scene_student_consume_record_byDate(student_of(node)), test::ScriptEnd);
        EXPECT_TRUE(dev.boxes.empty());
        EXPECT_TRUE(shows(last(), 5, 5,
                          u8"> 学生操作 > 查询消费记录 > 按时间查询       格式:2020年7月1日表示为20200701"));
        EXPECT_TRUE(shows(last(), 10, 8, u8"开始时间"));
        EXPECT_TRUE(shows(last(), 40, 8, u8"结束时间"));
        EXPECT_TRUE(listed(last(), c.rows));
    }
    // The total consume is 4, the number of consume records pushed, and the balance is still 80,
    // so the queries change neither value.
    EXPECT_EQ(node->get_total_consume(), 4);
    EXPECT_EQ(node->card.get_money(), 80);
}

// A place read from the archive may hold a control byte: it stands in its own cell as '?',
// and the rows above and below and the date column stay where they are.
TEST_F(StudentRecords, AControlByteInAPlaceShowsInOneCellBetweenWholeRows) {
    for (char c : test::control_bytes()) {
        // Adding the byte's value gives each byte its own date. Records pile up across iterations,
        // so each day's query finds only the three records pushed in this pass.
        const int date = 20190100 + static_cast<unsigned char>(c);
        const std::string site = "can" + std::string(1, c) + "teen";
        push_record(node, true, 5, "bank", date);
        push_record(node, true, 6, site, date);
        push_record(node, true, 7, "shop", date);
        const std::string day = std::to_string(date);
        SCOPED_TRACE(day);
        by_date(day, day);
        EXPECT_THROW(scene_student_consume_record_byDate(student_of(node)), test::ScriptEnd);
        // The middle row shows the byte as '?', and the rows on either side are still whole, so
        // the one-cell width is confirmed in place.
        EXPECT_TRUE(listed(last(), {row_text(7, "shop", date), row_text(6, "can?teen", date),
                                    row_text(5, "bank", date)}));
        // The stored place still holds the raw byte; only the screen replaces it.
        EXPECT_EQ(node->consume_head->next->get_site(), site);
    }
}

TEST_F(StudentRecords, MalformedDatesGetTheFormatBoxAndNoList) {
    struct Case {
        const char* begin;
        const char* end;
    };
    // The cases cover an empty box, seven digits, a letter, a dashed date and both boxes empty, on
    // either side.
    const std::vector<Case> cases = {{"", "20200701"},         {"2020070", "20200701"},
                                     {"2020070a", "20200701"}, {"20200701", ""},
                                     {"20200701", "2020-7-1"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + ".." + c.end);
        dev.boxes.clear();
        by_date(c.begin, c.end);
        // The recharge date form is used here, and the test expects it to apply the same format
        // check as the consume one.
        EXPECT_THROW(scene_student_recharge_record_byDate(student_of(node)), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_FALSE(contains(last(), u8"金额"));
        EXPECT_FALSE(contains(last(), u8"条查询记录"));
        // The begin box keeps what was typed, followed by a blank; an empty begin shows just the
        // blank.
        EXPECT_TRUE(shows(last(), 22, 8, std::string(c.begin) + " "));
    }
}

TEST_F(StudentRecords, ByPlaceMatchesTheTextExactly) {
    struct Case {
        const char* place;
        std::vector<std::string> rows;
    };
    // Matching is case-sensitive and whole, so "Canteen" and the prefix "cant" find nothing.
    const std::vector<Case> cases = {
        {"canteen", {row_text(7, "canteen", 20200703), row_text(5, "canteen", 20200701)}},
        {"canteen ", {row_text(8, "canteen ", 20200705)}},  // the trailing blank counts
        {"Canteen", {}},
        {"cant", {}},
    };
    for (const Case& c : cases) {
        // The brackets make a trailing blank visible in the trace.
        SCOPED_TRACE(std::string("[") + c.place + "]");
        by_place(c.place);
        EXPECT_THROW(scene_student_consume_record_byPlace(student_of(node)), test::ScriptEnd);
        EXPECT_TRUE(dev.boxes.empty());
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 查询消费记录 > 按地点查询 "));
        EXPECT_TRUE(shows(last(), 20, 8, u8"地点"));
        EXPECT_TRUE(listed(last(), c.rows));
    }
}

TEST_F(StudentRecords, EmptyPlaceGetsTheFormatBox) {
    by_place("");
    EXPECT_THROW(scene_student_recharge_record_byPlace(student_of(node)), test::ScriptEnd);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
    EXPECT_FALSE(contains(last(), u8"金额"));
}

TEST_F(StudentRecords, RechargeFormsReadTheRechargeList) {
    // The June range takes in both bank records, listed as 50.5 (0610) before 100 (0601). This
    // form's labels read "日期", not the "时间" of the consume form.
    by_date("20200601", "20200630");
    EXPECT_THROW(scene_student_recharge_record_byDate(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5,
                      u8"> 学生操作 > 查询充值记录 > 按时间查询       格式:2020年7月1日表示为20200701"));
    EXPECT_TRUE(shows(last(), 10, 8, u8"开始日期"));
    EXPECT_TRUE(shows(last(), 40, 8, u8"结束日期"));
    EXPECT_TRUE(listed(last(), {row_text(50.5, "bank", 20200610), row_text(100, "bank", 20200601)}));

    // Clearing the frames means the checks below see only the by-place scene.
    dev.frames.clear();
    by_place("bank");
    EXPECT_THROW(scene_student_recharge_record_byPlace(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 查询充值记录 > 按地点查询 "));
    EXPECT_TRUE(listed(last(), {row_text(50.5, "bank", 20200610), row_text(100, "bank", 20200601)}));
}

TEST_F(StudentRecords, CardNotActivatedOrFrozenGetsItsPanelAndNoList) {
    // The inactive card is made with activation false; the frozen card is made with lock true and
    // given a record that could otherwise match.
    Node* inactive = card(11111111, "A", 0, false);
    Node* frozen = card(22222222, "B", 0, true, true);
    push_record(frozen, true, 1, "canteen", 20200701);
    struct Case {
        Node* node;
        const char* panel;
    };
    for (const Case& c : {Case{inactive, u8"请先激活该卡!!!"}, Case{frozen, u8"该卡已冻结，请先解冻!"}}) {
        SCOPED_TRACE(c.panel);
        by_date("20200101", "20201231");
        EXPECT_THROW(scene_student_consume_record_byDate(student_of(c.node)), test::ScriptEnd);
        // The panel sits at (40,10), where the count would go, with a blank after it.
        EXPECT_TRUE(shows(last(), 40, 10, std::string(c.panel) + " "));
        EXPECT_FALSE(contains(last(), u8"金额"));
        EXPECT_FALSE(contains(last(), u8"条查询记录"));

        by_place("canteen");
        EXPECT_THROW(scene_student_consume_record_byPlace(student_of(c.node)), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), 40, 10, std::string(c.panel) + " "));
        EXPECT_FALSE(contains(last(), u8"金额"));
        // The panel is shown without any sleep being recorded.
        EXPECT_TRUE(dev.sleeps.empty());
    }
}

TEST_F(StudentRecords, ALongResultFillsTheScreenToTheLastRowAndCountsEveryMatch) {
    Node* busy = card(33333333, "C", 0);
    // Twenty records, one a day, are pushed oldest first, so day 20 is listed first.
    for (int day = 1; day <= 20; ++day) push_record(busy, true, day, "canteen", 20210100 + day);
    by_date("20210101", "20211231");
    EXPECT_THROW(scene_student_consume_record_byDate(student_of(busy)), test::ScriptEnd);
    // The newest 13 on rows 12 to 24; the rest counted only.
    std::vector<std::string> rows;
    // Days 20 down to 8 make the 13 rows that fit on rows 12 to 24; days 1 to 7 add only to the
    // count of 20.
    for (int day = 20; day >= 8; --day) rows.push_back(row_text(day, "canteen", 20210100 + day));
    const test::Frame& f = last();
    EXPECT_EQ(f.height, 25);
    EXPECT_TRUE(shows(f, 20, 24, row_text(8, "canteen", 20210108)));
    EXPECT_TRUE(shows(f, 40, 10, u8"共 20条查询记录"));
    // The title on row 3 is still in place on a 25-row frame, which shows the list ended on the
    // last row without scrolling.
    EXPECT_TRUE(shows(f, 34, 3, u8"欢迎使用Nelk校园卡管理系统"));  // nothing scrolled
    for (int r = 12; r <= 24; ++r) {
        EXPECT_EQ(trimmed_row(f, r), std::string(20, ' ') + rows[static_cast<size_t>(r - 12)]);
    }
}

TEST_F(StudentRecords, ASecondConfirmClearsThePreviousResult) {
    by_date("20200701", "20200705");
    // The backspace removes the final "1" of 20200701, so the begin date becomes 20200709, later
    // than the end date 20200705.
    click(kBeginDate).key(VK_BACK).type("9");  // 20200709: after the end date
    click(kQueryConfirm);
    EXPECT_THROW(scene_student_consume_record_byDate(student_of(node)), test::ScriptEnd);
    // An empty list means rows 12 to 24 are all blank, so the three rows from the first confirm
    // were erased.
    EXPECT_TRUE(listed(last(), {}));
    EXPECT_TRUE(shows(last(), 22, 8, "20200709"));
}

TEST_F(StudentRecords, ASecondPlaceQueryClearsTheLongerListBeforeIt) {
    by_place("canteen");
    click(kPlace);
    // "canteen" has seven characters, so seven backspaces empty the box before "shop" is typed.
    for (int i = 0; i < 7; ++i) dev.key(VK_BACK);
    dev.type("shop");
    click(kQueryConfirm);
    EXPECT_THROW(scene_student_consume_record_byPlace(student_of(node)), test::ScriptEnd);
    // The first query listed two rows; row 13 must now be blank.
    EXPECT_TRUE(listed(last(), {row_text(6, "shop", 20200702)}));
}

TEST_F(StudentRecords, ThePlaceBoxTakesThirtySixCharacters) {
    const std::string place36 = "North Canteen, Second Floor, Window7";
    ASSERT_EQ(place36.size(), 36u);
    push_record(node, false, 20, place36, 20200615);
    // 38 characters are typed; the box shown at (28,8) holds the first 36 with a blank after them.
    by_place(place36 + "89");  // the box keeps the first 36
    EXPECT_THROW(scene_student_recharge_record_byPlace(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 28, 8, place36 + " "));
    EXPECT_TRUE(shows(last(), 40, 10, u8"共 1条查询记录"));
    EXPECT_TRUE(shows(last(), 20, 12, row_text(20, place36, 20200615)));
}

TEST_F(StudentRecords, RecordMenuShowsThePanelOpensItsFormsAndRedrawsOnReturn) {
    click(kByPlace);
    by_place("shop");
    click(kClose);
    // "按错了" on the exit confirmation returns to the place form. It keeps "shop" in the box but no
    // result.
    click(kSignOutNo);  // the form again, with its text, the result gone
    click(kBack);
    click(kByDate);
    click(kBack);
    click(kBack);
    // The scene returns normally here because the script ends with the menu's own "返回". pending()
    // being 0 confirms every queued event was used.
    scene_student_consume_record(student_of(node));  // returns through its "返回"
    EXPECT_EQ(dev.pending(), 0u);

    // The first frame is the record menu as first drawn.
    const test::Frame& menu = dev.frames.front();
    EXPECT_TRUE(shows(menu, 5, 5, u8"> 学生操作 > 查询消费记录 "));
    EXPECT_TRUE(shows(menu, 10, 7, u8"该卡余额:80 "));
    // For id 12345678 the card number shows as 112345678.
    EXPECT_TRUE(shows(menu, 10, 19, u8"卡号:112345678 "));
    EXPECT_TRUE(contains(menu, u8"按时间查询"));
    EXPECT_TRUE(contains(menu, u8"按地点查询"));

    // The frames are scanned in order. redrawn_without_result counts only after listed_shop, so
    // the redraw must come after the listing.
    bool listed_shop = false, redrawn_without_result = false, by_date_seen = false;
    for (const test::Frame& f : dev.frames) {
        if (contains(f, u8"共 1条查询记录") && shows(f, 20, 12, row_text(6, "shop", 20200702))) {
            listed_shop = true;
        }
        if (listed_shop && shows(f, 5, 5, u8"> 学生操作 > 查询消费记录 > 按地点查询 ") &&
            shows(f, 28, 8, "shop ") && !contains(f, u8"条查询记录")) {
            redrawn_without_result = true;
        }
        if (shows(f, 5, 5, u8"> 学生操作 > 查询消费记录 > 按时间查询")) by_date_seen = true;
    }
    EXPECT_TRUE(listed_shop);
    EXPECT_TRUE(redrawn_without_result);
    EXPECT_TRUE(by_date_seen);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 查询消费记录 "));
}

TEST_F(StudentRecords, StudentMenuOpensTheRechargeRecordMenu) {
    click(kMenuRecharge);
    EXPECT_THROW(scene_student_choice(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 查询充值记录 "));
    // The recharge record menu also shows the name on row 9.
    EXPECT_TRUE(shows(last(), 10, 9, u8"姓名:Li"));
}

}  // namespace
}  // namespace student_test
