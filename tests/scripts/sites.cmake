# The bundled documentation sites are plain files, so their check needs no
# build: it reads sites/ straight from the source tree.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME bundled_sites_check
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/scripts/check_sites.py
                ${PROJECT_SOURCE_DIR}/sites)
    set_tests_properties(bundled_sites_check PROPERTIES LABELS sites)
else()
    # Said in ctest's summary as well, as a test that did not run.
    add_test(NAME bundled_sites_check
        COMMAND sh -c "echo 'skipped: Python 3 is not installed'; exit 77")
    set_tests_properties(bundled_sites_check PROPERTIES LABELS sites SKIP_RETURN_CODE 77)
endif()
