# The window front end's parts that need no display: key translation, picture geometry and
# pointer mapping, the change watch that keeps an idle screen from being drawn and finds what
# changed, the scaling that redraws just that, the choice of SDL video driver, and the note of
# stop signals on their way to SDL.
if(TARGET qx2_window)
  qx2_add_test(window_test ${CMAKE_CURRENT_LIST_DIR}/window_keys_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_layout_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_display_watch_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_memory_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_quiet_refresh_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_scale_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_video_driver_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_graphics_processor_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_screenshot_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_stop_signals_test.cpp)
  target_link_libraries(window_test PRIVATE qx2_window PNG::PNG)
endif()

# The window as a module of its own: which runs load SDL, and a missing or broken module.
if(TARGET qx2_window)
  add_test(NAME window_module_test
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_module_test.sh $<TARGET_FILE:qx2>)
endif()

# The whole program in a window on a virtual X server: its title and icon, closing it during the
# fades and at the menus (within a second), PrintScreen's files, displays that cannot be used,
# and the picture put up through shared memory against SDL's own surface.
# Its cases run side by side, each with an Xvfb of its own; it takes seconds, hence the labels
# (`ctest -LE slow` runs the rest).
# x11_close_window asks a window to close as a window manager would (xdotool cannot).
if(TARGET qx2_window)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(x11_close_window ${CMAKE_CURRENT_LIST_DIR}/x11_close_window.cpp)
  target_link_libraries(x11_close_window PRIVATE PkgConfig::X11 qx2_warnings)
endif()
find_program(QX2_XVFB Xvfb)
find_program(QX2_XDOTOOL xdotool)
find_program(QX2_XPROP xprop)
find_program(QX2_XWD xwd)
if(TARGET qx2_window AND QX2_XVFB AND QX2_XDOTOOL AND QX2_XPROP AND QX2_XWD)
  add_test(NAME window_xvfb_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_xvfb_test.sh $<TARGET_FILE:qx2>
                   $<TARGET_FILE:x11_close_window>)
  set_tests_properties(window_xvfb_test PROPERTIES TIMEOUT 120 LABELS "slow;xvfb")
  # The sanitizers slow the teardown after a close and a busy machine slows them more; the
  # script's own limit is for the optimised builds. This one still stays under the 2 s of a close
  # that waits for the fades to end.
  if(QX2_SANITIZE)
    set_tests_properties(window_xvfb_test PROPERTIES ENVIRONMENT "QX2_CLOSE_LIMIT_MS=1500")
  endif()
endif()
