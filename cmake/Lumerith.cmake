# lumerith_library(NAME SOURCES... DEPS...): the static library of one src/
# folder. Sources are listed by each folder's CMakeLists.txt; includes are
# written from src/ ("search/worker.h").
function(lumerith_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumerith_${name} STATIC ${L_SOURCES})
  target_include_directories(lumerith_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumerith_${name} PUBLIC ${L_DEPS})
endfunction()

# lumerith_test(NAME SOURCES... LIBS ...): one GoogleTest executable; each test
# case becomes a CTest test. Window tests run offscreen, in a fixed locale.
function(lumerith_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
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
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endfunction()
