# The program's layers, each a static library seeing only the layers under it:
#   platform <- console <- store <- screens
# and the store's one edge upwards, to the panels (screens/FrontEnd.h): the message
# panels, the file guards and the field converters that the store was given to call.
# The panels are a library of their own so that the edge is a link line, not the whole
# screens layer. cmake/layer_includes.cmake holds the same rules for the includes.

# card_sources(<variable> <folder> <files...>): the files, in the folder of the repository.
function(card_sources variable folder)
    list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
    set(${variable} ${ARGN} PARENT_SCOPE)
endfunction()

card_sources(CARD_PLATFORM_COMMON_SOURCES platform gbk.cpp rand.cpp shutdown_hook.cpp)
# The stand-in console over a terminal, and the POSIX system calls.
card_sources(CARD_PLATFORM_STANDIN_CONSOLE_SOURCES platform/posix
             console.cpp cp936.cpp gbk_text.cpp term_input.cpp us_keyboard.cpp)
card_sources(CARD_PLATFORM_POSIX_SYSTEM_SOURCES platform/posix
             crypto.cpp files.cpp terminal_box.cpp terminal_device.cpp terminal_render.cpp
             terminal_signals.cpp terminal_wait.cpp shutdown_hook.cpp)
# The Windows console, and the Windows system calls.
card_sources(CARD_PLATFORM_WINDOWS_CONSOLE_SOURCES platform/windows console.cpp)
card_sources(CARD_PLATFORM_WINDOWS_SYSTEM_SOURCES platform/windows
             crypto.cpp files.cpp gbk_wide.cpp shutdown_hook.cpp)
card_sources(CARD_CONSOLE_SOURCES console
             button.cpp frame.cpp screen_text.cpp textbox.cpp win32-API.cpp)
card_sources(CARD_STORE_SOURCES store
             ClassBlock.cpp ClassCard.cpp ClassStudent.cpp Dravo.cpp Dravo_archive.cpp
             Dravo_import.cpp Dravo_queries.cpp StructNode.cpp archive_numbers.cpp
             archive_text.cpp card_passwords.cpp file_replace.cpp password_hash.cpp
             record_arena.cpp register_dirty.cpp rescue.cpp token_stream.cpp)
card_sources(CARD_PANELS_SOURCES screens FrontEnd.cpp FrontEnd_panels.cpp)
card_sources(CARD_SCREENS_SOURCES screens
             archive_boxes.cpp scene.cpp scene_administrator_cards.cpp scene_administrator_entry.cpp
             scene_framework.cpp scene_key_entry.cpp scene_machine.cpp scene_start_exit.cpp
             scene_student_login.cpp scene_student_password.cpp scene_student_records.cpp)

# card_add_layers(<prefix> PLATFORM <sources...> [DEFINITIONS <defs...>]
#                 [PUBLIC_LIBS <libs...>] [PRIVATE_LIBS <libs...>])
# Makes <prefix>_platform, <prefix>_console, <prefix>_store, <prefix>_panels and
# <prefix>_screens over one platform: the program's (card_*) or, for the Windows test
# programs, the stand-in console over the Windows system calls (card_test_*). The
# definitions and libraries are the platform's, and every layer above inherits them.
function(card_add_layers prefix)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PLATFORM;DEFINITIONS;PUBLIC_LIBS;PRIVATE_LIBS")

    add_library(${prefix}_platform STATIC ${CARD_PLATFORM_COMMON_SOURCES} ${arg_PLATFORM})
    # Every include names its layer's folder ("store/DRAVO.h"), from the repository's root.
    target_include_directories(${prefix}_platform PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${prefix}_platform PUBLIC ${arg_DEFINITIONS})
    target_link_libraries(${prefix}_platform PUBLIC ${arg_PUBLIC_LIBS} PRIVATE ${arg_PRIVATE_LIBS})

    add_library(${prefix}_console STATIC ${CARD_CONSOLE_SOURCES})
    target_link_libraries(${prefix}_console PUBLIC ${prefix}_platform)

    add_library(${prefix}_store STATIC ${CARD_STORE_SOURCES})
    target_link_libraries(${prefix}_store PUBLIC ${prefix}_platform
                                          PRIVATE ${prefix}_console ${prefix}_panels)

    # The panels call the store's file helpers back: the one cycle, between two static
    # libraries, which the linker resolves by repeating them.
    add_library(${prefix}_panels STATIC ${CARD_PANELS_SOURCES})
    target_link_libraries(${prefix}_panels PUBLIC ${prefix}_store PRIVATE ${prefix}_console)

    add_library(${prefix}_screens STATIC ${CARD_SCREENS_SOURCES})
    target_link_libraries(${prefix}_screens PUBLIC ${prefix}_store ${prefix}_panels ${prefix}_console)
endfunction()
