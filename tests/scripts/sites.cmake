# The bundled documentation sites are plain files, so their check needs no
# build: it reads sites/ straight from the source tree.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME bundled_sites_check
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/scripts/check_sites.py
                ${PROJECT_SOURCE_DIR}/sites)
    set_tests_properties(bundled_sites_check PROPERTIES LABELS sites)
else()
    message(STATUS "Python 3 not found: bundled_sites_check is not added")
endif()
