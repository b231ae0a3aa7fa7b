# The terminal front end: its input parser from strings, and its screen model and renderer
# against libvterm (a terminal emulator) reading what the renderer writes.
qx2_add_test(terminal_input_test ${CMAKE_CURRENT_LIST_DIR}/terminal_input_test.cpp)
target_link_libraries(terminal_input_test PRIVATE qx2_terminal_io)

pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
qx2_add_test(terminal_screen_test ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_test.cpp)
target_link_libraries(terminal_screen_test PRIVATE qx2_terminal_io PkgConfig::VTERM)
