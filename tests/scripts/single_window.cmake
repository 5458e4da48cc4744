# One window per session through the real program, under Xvfb with a private
# session bus: hand-offs, refusals, and two starts at once.
if(TARGET morvexviewer)
    add_test(NAME single_window_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_single_window.sh $<TARGET_FILE_DIR:morvexviewer>)
    # COST: about its seconds, so that ctest starts it among the first (tests/ui).
    set_tests_properties(single_window_check PROPERTIES LABELS ui TIMEOUT 300 SKIP_RETURN_CODE 77 COST 30)
endif()
