# The toolkit demo, beside the program so the terminal test finds it from there.
add_executable(toolkit_demo ${CMAKE_CURRENT_LIST_DIR}/toolkit_demo.cpp)
target_link_libraries(toolkit_demo PRIVATE card_screens)
set_target_properties(toolkit_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
