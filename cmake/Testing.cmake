include(GoogleTest)
# switchback_test(NAME src... LIBS lib...): one GoogleTest executable; every test case is its own CTest test,
# so each runs in a fresh process.
function(switchback_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} switchback_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "SWITCHBACK_SHARED_DATA=${SWITCHBACK_SHARED_DATA};SDL_AUDIODRIVER=dummy")
endfunction()
