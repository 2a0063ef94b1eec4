# The grid's rule layer: add-on settings, cell pipeline, keys, number pictures.
file(GLOB VEXA_GRIDRULES_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gridrules/*.cpp)
add_executable(host_grid_rules_tests ${VEXA_GRIDRULES_TESTS})
target_link_libraries(host_grid_rules_tests PRIVATE vexa_gridrules GTest::gtest_main)
if(VEXA_SANITIZE)
  target_compile_options(host_grid_rules_tests PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(host_grid_rules_tests PRIVATE -fsanitize=address,undefined)
endif()
gtest_discover_tests(host_grid_rules_tests PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
