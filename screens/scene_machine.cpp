// The card machine: recharge, payment and the library gate, on a card number alone.
#include <cmath>
#include <string>

#include "screens/FrontEnd.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

namespace {

// Inclusive cap on one amount, for recharges and payments alike: 500 passes and 500.01 is refused.
const double kTransactionLimit = 500.0;

const char* const kMachine = "> 机器操作";

// What tells the recharge form and the payment form apart.
struct MoneyForm {
    const char* caption;
    const char* money_label;
    const char* place_label;
    const char* date_label;
    // Chooses both the funds test and which list and total the new record joins.
    bool is_payment;
};

// Balances are kept to the archive's six decimals: 0.3 paid after 0.1 and 0.2 were put
// in empties the card, and a balance never differs from the one a reload would give.
// (Above 1e9 yuan, far beyond any balance, the millionths are left as they come.)
double settled(double yuan) {
    // Scaling by 1e6, rounding to a whole number and scaling back keeps six decimals:
    // 0.30000000000000004 becomes 300000 millionths, so 0.3. fabs makes the cutoff apply to
    // negative values too.
    return std::fabs(yuan) < 1e9 ? std::round(yuan * 1e6) / 1e6 : yuan;
}

// The tests run in this order: a payment must first be covered by the balance, then any amount
// must be within the limit. So a 600 payment on a 100 balance reports running low, not the limit.
// The record is copied onto the heap only after both tests pass, so a refused transaction stores
// nothing.
void transaction(Node& node, const Block& new_transaction, bool is_payment) {
    const double money = new_transaction.get_money();
    Card& card = node.card;
    if (is_payment && money > card.get_money()) {
        window_running_low();
        return;
    }
    if (money > kTransactionLimit) {
        window_failed_transaction();
        return;
    }
    Block* new_block = new Block(new_transaction);
    if (is_payment) {
        card.change_money(settled(card.get_money() - money));
        // Pushed at the head, so each list runs newest first.
        new_block->next = node.consume_head;
        node.consume_head = new_block;
        node.change_total_consume();
    } else {
        card.change_money(settled(card.get_money() + money));
        new_block->next = node.recharge_head;
        node.recharge_head = new_block;
        node.change_total_recharge();
    }
    window_sucess_transaction();
}

void money_form(const MoneyForm& kind) {
    Textbox card_ID(20, 7, 40, 16, "  卡号  ", false);
    Textbox money(20, 10, 40, 36, kind.money_label, false);
    Textbox place(20, 13, 40, 36, kind.place_label, false);
    Textbox date(20, 16, 40, 36, kind.date_label, false);
    Button confirm(44, 19, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&card_ID, &money, &place, &date}, confirm, close, back);
    // The boxes and `kind` are captured by reference. form_scene, which calls this lambda, returns
    // before they leave scope.
    form.on_confirm = [&] {
        const std::string card_text = card_ID.getContent();
        const std::string money_text = money.getContent();
        const std::string date_text = date.getContent();
        // Each emptiness test runs before its format test. Any failure shows the format box and
        // the form redraws. The place gets no check, so an empty place is stored as it is.
        if (!fields_ok(!card_text.empty() && is_num(card_text) && !money_text.empty() &&
                       is_money(money_text) && !date_text.empty() && is_date(date_text))) {
            return After::Redraw;
        }
        // The result cell (54,20) is also given to the lookup, so a refusal prints where a success
        // panel would. Either way the pause and the redraw follow.
        return message_then_redraw(54, 20, [&] {
            Node* node = card_machine_lookup(card_text, 54, 20);
            if (node == nullptr) return;
            // Amount and date are converted only here, after is_money and is_date accepted their
            // text.
            const Block new_transaction(change_money(money_text), place.getContent(),
                                        change_date(date_text));
            transaction(*node, new_transaction, kind.is_payment);
        });
    };
    form_scene(form);
}

// What tells the library entry form and the leave form apart.
struct GateForm {
    const char* caption;
    bool entering;
};

// The only field is the card number. Each confirm either moves the card across the gate or
// refuses.
void gate_form(const GateForm& kind) {
    Textbox card_ID(30, 7, 26, 20, "卡号", false);
    Button confirm(42, 11, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&card_ID}, confirm, close, back);
    form.on_confirm = [&] {
        const std::string card_text = card_ID.getContent();
        if (!fields_ok(!card_text.empty() && is_num(card_text))) return After::Redraw;
        return message_then_redraw(52, 12, [&] {
            Node* node = card_machine_lookup(card_text, 52, 12);
            if (node == nullptr) return;
            Card& card = node->card;
            // The indoor flag is changed only when it holds the opposite of what the form asks
            // for. Entering while inside, or leaving while outside, is refused and the card stays
            // as it was.
            if (kind.entering) {
                if (card.get_indoor()) {
                    window_failed_in();
                    return;
                }
                card.change_indoor();
                window_sucess_in();
            } else {
                if (!card.get_indoor()) {
                    window_failed_out();
                    return;
                }
                card.change_indoor();
                window_sucess_out();
            }
        });
    };
    form_scene(form);
}

}  // namespace

// Choices are tested in the listed order. Close asks for exit confirmation and also takes an
// interrupt; back returns to the caller.
void scene_machine_choice() {
    Button recharge(55, 7, " 学生充值 ");
    Button consume(55, 11, " 学生消费 ");
    Button enter_library(55, 15, "进入图书馆");
    Button leave_library(55, 19, "离开图书馆");
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = kMachine;
    menu_scene(layout, {open(recharge, scene_student_recharge), open(consume, scene_student_consume),
                        open(enter_library, scene_student_enter_library),
                        open(leave_library, scene_student_leave_library),
                        exit_confirmation(close), leave(back)});
}

void scene_student_recharge() {
    // The last field selects payment. It is false here, so there is no funds test and the record
    // joins the recharge list.
    money_form({"> 机器操作 > 学生充值", "充值金额", "充值地点", "充值时间", false});
}

void scene_student_consume() {
    // True here, so the card needs the funds and the record joins the consumption list.
    money_form({"> 机器操作 > 学生消费", "消费金额", "消费地点", "消费时间", true});
}

// True here, so a card already inside is refused.
void scene_student_enter_library() { gate_form({"> 机器操作 > 进入图书馆", true}); }

void scene_student_leave_library() { gate_form({"> 机器操作 > 离开图书馆", false}); }
