# The program as a user meets it: the real executable's command line without
# a display, and an installation into a temporary prefix (layout, the
# installed program run through its link, the desktop entry and the AppStream
# metadata validated when the validators are installed).
if(TARGET morvexviewer)
    add_test(NAME command_line_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_command_line.sh $<TARGET_FILE:morvexviewer>)
    add_test(NAME install_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    set_tests_properties(command_line_check install_check PROPERTIES LABELS install TIMEOUT 120)
endif()
