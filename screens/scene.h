// Every scene of the program, the register's root and the last click.
#ifndef SCENE_H
#define SCENE_H

#include <string>

#include "console/button.h"
#include "console/textbox.h"
#include "console/win32-API.h"
#include "store/Class.h"

extern Node* root;
extern ClickCoord click_position;

// Key entry into the active text box (null when none is active).
void KeyEventProc(KEY_EVENT_RECORD ker, Textbox* ptr);

// Start and exit.
void scene_welcome();
void scene_input();
void scene_sign_out();
void scene_ouput();
// The shutdown hook (platform/shutdown_hook.h): the rescue file, then the console given back;
// gives the line for standard error.
std::string rescue_at_shutdown();

// Card machine.
void scene_machine_choice();
void scene_student_recharge();
void scene_student_consume();
void scene_student_enter_library();
void scene_student_leave_library();

// Administrator.
void scene_administrator_choice();
void scene_administrator_import();
void scene_administrator_import_byhand();
void scene_administrator_import_byfile();
void scene_administrator_search();
void scene_administrator_card();
void scene_administrator_freeze_card();
void scene_administrator_unfreeze_card();
void scene_administrator_reissue_card();
void scene_administrator_count_library_member();

// Student.
void scene_student_login();
void scene_student_choice(Student student);
void scene_student_active_card(Student student);
void print_person_infomation(Student student);
void scene_student_password(Student student);
void scene_student_set_password(Student student);
void scene_student_change_password(Student student);
void scene_student_consume_record(Student student);
void scene_student_recharge_record(Student student);
void scene_student_consume_record_byDate(Student student);
void scene_student_consume_record_byPlace(Student student);
void scene_student_recharge_record_byDate(Student student);
void scene_student_recharge_record_byPlace(Student student);

#endif
