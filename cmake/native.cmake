# The native build: the platform-free cores, their tests under the address
# and undefined-behaviour sanitizers, their fuzz targets and benchmarks.
set(TK_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
target_compile_options(tk_cores PRIVATE ${TK_SANITIZE})
target_link_options(tk_cores PUBLIC ${TK_SANITIZE})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB TK_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*_test.cpp)
add_executable(native_tests ${TK_NATIVE_TESTS})
target_compile_options(native_tests PRIVATE ${TK_SANITIZE})
target_link_libraries(native_tests PRIVATE tk_cores GTest::gtest_main)
add_test(NAME native_tests COMMAND native_tests)


# The native tests check the generated art too.
add_dependencies(native_tests tk_art)
target_compile_definitions(native_tests PRIVATE TK_ART_DIR="${TK_ART_DIR}")

# The invariants of the fuzz target also run as an ordinary randomized test.
target_sources(native_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/mask_runs_fuzz.cpp)

# A real fuzzer needs clang's libFuzzer: built in place with a clang build,
# and with clang++ beside a gcc build as a target of its own.
set(TK_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/mask_runs_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/launcher/mask_runs.cpp)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(mask_runs_fuzz ${TK_FUZZ_SOURCES})
  target_include_directories(mask_runs_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(mask_runs_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(mask_runs_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
else()
  find_program(TK_CLANGXX NAMES clang++ clang++-14)
  if(TK_CLANGXX)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/fuzz/mask_runs_fuzz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
      COMMAND ${TK_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
              -I ${CMAKE_SOURCE_DIR} ${TK_FUZZ_SOURCES} -o ${CMAKE_BINARY_DIR}/fuzz/mask_runs_fuzz
      DEPENDS ${TK_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/launcher/mask_runs.h
              ${CMAKE_SOURCE_DIR}/tests/fuzz/mask_runs_properties.h
      COMMENT "Building the run finder's fuzzer with clang")
    add_custom_target(mask_runs_fuzz DEPENDS ${CMAKE_BINARY_DIR}/fuzz/mask_runs_fuzz)
  endif()
endif()

include(${CMAKE_SOURCE_DIR}/bench/native.cmake OPTIONAL)
