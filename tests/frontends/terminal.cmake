# The terminal front end: its input parser from strings, its screen model and renderer against
# libvterm (a terminal emulator) reading what the renderer writes, and its colours against the
# scan-out's.
qx2_add_test(terminal_input_test ${CMAKE_CURRENT_LIST_DIR}/terminal_input_test.cpp)
target_link_libraries(terminal_input_test PRIVATE qx2_terminal_io)

pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
qx2_add_test(terminal_screen_test ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/terminal_colours_test.cpp
             ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_builder_test.cpp)
# The arrow pointer's cells are checked with the program's own pointer drawing them.
target_link_libraries(terminal_screen_test PRIVATE qx2_terminal_io qx2_program PkgConfig::VTERM)

# The whole program in a real terminal (tmux): keys, resizing, Ctrl+C, stop and crash signals, a
# picture, the "Out of Memory!" way out, and the terminal left as it was each time. Its cases run
# side by side, each with a tmux server of its own; it takes seconds rather than the unit tests'
# milliseconds, hence the labels: `ctest -LE slow` runs the rest alone.
find_program(QX2_TMUX tmux)
if(QX2_TMUX)
  add_test(NAME terminal_tmux_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/terminal_tmux_test.sh $<TARGET_FILE:qx2>
                   ${PROJECT_BINARY_DIR}/vga.dat)
  set_tests_properties(terminal_tmux_test PROPERTIES TIMEOUT 180 LABELS "slow;tmux")
  # Ctrl+Z and SIGTSTP: the shell gets the terminal back, fg gives qx2 its screen again.
  add_test(NAME terminal_suspend_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/terminal_suspend_test.sh $<TARGET_FILE:qx2>)
  set_tests_properties(terminal_suspend_test PROPERTIES TIMEOUT 120 LABELS "slow;tmux")
endif()

# The terminal's input on its way into the program (key repeat told from a burst).
qx2_add_test(terminal_program_input_test ${CMAKE_CURRENT_LIST_DIR}/terminal_program_input_test.cpp)
target_link_libraries(terminal_program_input_test PRIVATE qx2_terminal qx2_test_support)
