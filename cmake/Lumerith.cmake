# lumerith_library(NAME SOURCES... DEPS...): the static library of one src/
# folder. Sources are listed by each folder's CMakeLists.txt; includes are
# written from src/ ("search/worker.h").
function(lumerith_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumerith_${name} STATIC ${L_SOURCES})
  target_include_directories(lumerith_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumerith_${name} PUBLIC ${L_DEPS})
endfunction()

# lumerith_test(NAME SOURCES... LIBS ... [SYSTEM filter]): one GoogleTest
# executable; each test case becomes a CTest test. Window tests run offscreen,
# in a fixed locale. Each test carries a label: `system` for those that start
# a server or a display of their own (CUPS, PostgreSQL, Xvfb), named by the
# GoogleTest filter SYSTEM ("*" for all of them), `unit` for the rest (make
# test-unit). In the Windows cross build every test runs under Wine and is
# `system`.
function(lumerith_test name)
  cmake_parse_arguments(T "" "SYSTEM" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    LUMERITH_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    LUMERITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMERITH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  # Under Wine the first start of an executable can take a while.
  set(discovery_timeout 5)
  if(WIN32)
    set(discovery_timeout 120)
    set(T_SYSTEM "*")
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8")
  if(NOT T_SYSTEM STREQUAL "*")
    set(unit_filter "*")
    if(T_SYSTEM)
      set(unit_filter "-${T_SYSTEM}")
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${discovery_timeout}
      TEST_FILTER "${unit_filter}"
      PROPERTIES ENVIRONMENT "${environment}" LABELS unit)
  endif()
  if(T_SYSTEM)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${discovery_timeout}
      TEST_FILTER "${T_SYSTEM}"
      PROPERTIES ENVIRONMENT "${environment}" LABELS system)
  endif()
endfunction()
