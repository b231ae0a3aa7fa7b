# The window front end's parts that need no display: key translation, picture geometry and
# pointer mapping, the change watch that keeps an idle screen from being drawn and finds what
# changed, the scaling that redraws just that, and the choice of SDL video driver.
if(TARGET qx2_window)
  qx2_add_test(window_test ${CMAKE_CURRENT_LIST_DIR}/window_keys_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_layout_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_display_watch_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_memory_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_scale_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_video_driver_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_graphics_processor_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/window_screenshot_test.cpp)
  target_link_libraries(window_test PRIVATE qx2_window PNG::PNG)
endif()
