# Most of a source file's compile time goes to the Qt and standard headers; a unity build reads
# them once per batch of files. Files whose file-local names clash with a neighbour's are marked
# SKIP_UNITY_BUILD_INCLUSION where the targets are made.
set(TARNWICK_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch of the libraries")
# A test program's files share nearly all their headers, so each compiles as one batch (0: the
# whole folder): the 52 files of tests/ui take under two CPU-minutes that way.
set(TARNWICK_TEST_UNITY_BATCH_SIZE 0 CACHE STRING "Source files per unity batch of the tests (0: all)")
function(tarnwick_unity target)
  if(TARNWICK_UNITY_BUILD)
    set(size ${TARNWICK_UNITY_BATCH_SIZE})
    if(ARGC GREATER 1)
      set(size ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# Each subsystem folder becomes one static library whose sources are every .cpp in it.
# Static libraries may depend on each other in a cycle; CMake repeats them on the link line.
function(tarnwick_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    tarnwick_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test binary per folder under tests/ (tests/<dir>/*.cpp -> test-<dir>).
function(tarnwick_test_folder dir)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "-" target "test-${dir}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tarnwick-test-support GTest::gtest GTest::gmock)
  tarnwick_unity(${target} ${TARNWICK_TEST_UNITY_BATCH_SIZE})
  # g++ takes every file of a unity batch for a header, and a test fixture in an anonymous
  # namespace for one a second file could include and define again. Each test file is still
  # compiled exactly once, so the fixtures stay file-local as written.
  if(TARNWICK_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 180 LABELS ${dir})
endfunction()
