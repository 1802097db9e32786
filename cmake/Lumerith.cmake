# lumerith_subsystem(NAME DEPS...): one static library per src/ folder, from the
# folder's *.cpp. Window-facing files (*_commands.cpp) belong to the GUI library,
# and a platform file ends in _win.cpp or _linux.cpp to say where it is built.
function(lumerith_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "_commands\\.cpp$")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_linux\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(lumerith_subsystem name)
  lumerith_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  if(srcs)
    add_library(lumerith_${name} STATIC ${srcs})
    target_include_directories(lumerith_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(lumerith_${name} PUBLIC ${ARGN})
  else()
    add_library(lumerith_${name} INTERFACE)
    target_include_directories(lumerith_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(lumerith_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# lumerith_test(NAME SOURCES... LIBS ...): one GoogleTest executable; each test
# case becomes a CTest test. Window tests run offscreen, in a fixed locale.
function(lumerith_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    LUMERITH_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    LUMERITH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endfunction()
