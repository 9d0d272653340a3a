# The program's layers, each a static library seeing only the layers under it:
#   platform <- console <- store <- screens
# and the store's one edge upwards, to the panels (screens/FrontEnd.h): the message
# panels, the file guards and the field converters that the store was given to call.
# The panels are a library of their own so that the edge is a link line, not the whole
# screens layer. cmake/layer_includes.cmake holds the same rules for the includes.

set(CARD_PLATFORM_COMMON_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/gbk.cpp
    ${CMAKE_SOURCE_DIR}/platform/rand.cpp
    ${CMAKE_SOURCE_DIR}/platform/way_out.cpp)
set(CARD_PLATFORM_POSIX_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/posix/console.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/cp936.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/crypto.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/files.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/gbk_text.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/term_input.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/terminal_device.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/us_keyboard.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/way_out.cpp)
set(CARD_PLATFORM_WINDOWS_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/windows/console.cpp
    ${CMAKE_SOURCE_DIR}/platform/windows/crypto.cpp
    ${CMAKE_SOURCE_DIR}/platform/windows/files.cpp
    ${CMAKE_SOURCE_DIR}/platform/windows/gbk_wide.cpp
    ${CMAKE_SOURCE_DIR}/platform/windows/way_out.cpp)
set(CARD_CONSOLE_SOURCES
    ${CMAKE_SOURCE_DIR}/console/button.cpp
    ${CMAKE_SOURCE_DIR}/console/frame.cpp
    ${CMAKE_SOURCE_DIR}/console/screen_text.cpp
    ${CMAKE_SOURCE_DIR}/console/textbox.cpp
    ${CMAKE_SOURCE_DIR}/console/win32-API.cpp)
set(CARD_STORE_SOURCES
    ${CMAKE_SOURCE_DIR}/store/ClassBlock.cpp
    ${CMAKE_SOURCE_DIR}/store/ClassCard.cpp
    ${CMAKE_SOURCE_DIR}/store/ClassStudent.cpp
    ${CMAKE_SOURCE_DIR}/store/Dravo.cpp
    ${CMAKE_SOURCE_DIR}/store/Dravo_archive.cpp
    ${CMAKE_SOURCE_DIR}/store/Dravo_import.cpp
    ${CMAKE_SOURCE_DIR}/store/Dravo_queries.cpp
    ${CMAKE_SOURCE_DIR}/store/StructNode.cpp
    ${CMAKE_SOURCE_DIR}/store/archive_numbers.cpp
    ${CMAKE_SOURCE_DIR}/store/archive_text.cpp
    ${CMAKE_SOURCE_DIR}/store/card_passwords.cpp
    ${CMAKE_SOURCE_DIR}/store/file_replace.cpp
    ${CMAKE_SOURCE_DIR}/store/password_hash.cpp
    ${CMAKE_SOURCE_DIR}/store/record_arena.cpp
    ${CMAKE_SOURCE_DIR}/store/register_dirty.cpp
    ${CMAKE_SOURCE_DIR}/store/rescue.cpp
    ${CMAKE_SOURCE_DIR}/store/token_stream.cpp)
set(CARD_PANELS_SOURCES
    ${CMAKE_SOURCE_DIR}/screens/FrontEnd.cpp
    ${CMAKE_SOURCE_DIR}/screens/FrontEnd_panels.cpp)
set(CARD_SCREENS_SOURCES
    ${CMAKE_SOURCE_DIR}/screens/scene.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_administrator_cards.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_administrator_entry.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_framework.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_key_entry.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_machine.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_start_exit.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_student_login.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_student_password.cpp
    ${CMAKE_SOURCE_DIR}/screens/scene_student_records.cpp)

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
