qx2_add_test(headless_tests headless_script_test.cpp headless_run_test.cpp host_options_test.cpp
             paced_input_test.cpp script_player_test.cpp wheel_keys_test.cpp film_frame_test.cpp
             film_recorder_test.cpp)
target_link_libraries(headless_tests PRIVATE qx2_headless qx2_test_support)
