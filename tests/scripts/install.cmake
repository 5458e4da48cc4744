# The program as a user meets it: the real executable's command line without
# a display; an installation into a temporary prefix (layout, the installed
# program run through its link until its engine runs, the desktop entry and
# the AppStream metadata validated when the validators are installed); a
# normal start that prints nothing but errors.
if(TARGET morvexviewer)
    add_test(NAME command_line_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_command_line.sh $<TARGET_FILE:morvexviewer>)
    add_test(NAME search_command_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_search_command.sh $<TARGET_FILE:morvexviewer>)
    add_test(NAME install_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    add_test(NAME quiet_start_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_quiet_start.sh $<TARGET_FILE_DIR:morvexviewer>)
    set_tests_properties(command_line_check search_command_check install_check quiet_start_check PROPERTIES
        LABELS install TIMEOUT 180 SKIP_RETURN_CODE 77)
    # About their seconds, so that ctest starts them among the first (tests/ui).
    set_tests_properties(install_check PROPERTIES COST 25)
    set_tests_properties(quiet_start_check PROPERTIES COST 17)
endif()
