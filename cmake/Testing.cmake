include(GoogleTest)
# switchback_test(NAME src... LIBS lib... [ONE_PROCESS]): one GoogleTest executable; every test case is its own
# CTest test, so each runs in a fresh process. With ONE_PROCESS the executable is one CTest test that runs its
# cases one after another: for tests of the engine alone, whose modules stop with their engine and leave nothing
# behind. The system's statics live for the process, so its tests keep a process per case.
function(switchback_test name)
  cmake_parse_arguments(T "ONE_PROCESS" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} switchback_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY SWITCHBACK_THREADED_TESTS ${name})
  endif()
  # One label per test (a list would be split apart on its way through the discovery script).
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  if(T_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}:" PROPERTIES LABELS ${label} TIMEOUT 600)
  endif()
endfunction()

# switchback_test_dir(LIBS lib... [ONE_PROCESS]): one test executable per *_test.cpp file of the current folder, so
# that several people can add tests to one folder without touching its CMakeLists.txt. A file whose name ends in
# _threads_test.cpp is a threaded test: it also runs under ThreadSanitizer (label "threads").
function(switchback_test_dir)
  cmake_parse_arguments(T "ONE_PROCESS" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${prefix}")
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(labels ${T_LABELS})
    if(stem MATCHES "_threads_test$")
      list(APPEND labels threads)
    endif()
    set(one_process)
    if(T_ONE_PROCESS)
      set(one_process ONE_PROCESS)
    endif()
    switchback_test(${prefix}_${stem} ${src} LIBS ${T_LIBS} LABELS ${labels} ${one_process})
  endforeach()
endfunction()
