# The program without the browser engine's libraries, and its module with
# them: what the dynamic loader maps before main() (readelf), and the
# program's exit when its module is missing.
if(TARGET morvexviewer AND TARGET morvex_engine)
    add_test(NAME engine_module_check
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_engine_module.sh
                $<TARGET_FILE:morvexviewer> $<TARGET_FILE:morvex_engine>)
    set_tests_properties(engine_module_check PROPERTIES LABELS install TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
