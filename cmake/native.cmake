# The native build: the platform-free cores, their tests under the address
# and undefined-behaviour sanitizers, their fuzz targets and benchmarks.
set(TK_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
target_compile_options(tk_cores PRIVATE ${TK_SANITIZE})
target_link_options(tk_cores PUBLIC ${TK_SANITIZE})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The page engine's hashes and its channel to the control need GLib alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

file(GLOB TK_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*_test.cpp)
# The page engine's own parts free of GTK are tested here too; the engine
# itself is built with the Windows tree.
add_executable(native_tests ${TK_NATIVE_TESTS} ${CMAKE_SOURCE_DIR}/webkit-host/views/context_menu_rules.cpp
               ${CMAKE_SOURCE_DIR}/webkit-host/channel/glib_hashes.cpp
               ${CMAKE_SOURCE_DIR}/webkit-host/channel/control_channel.cpp
               ${CMAKE_SOURCE_DIR}/webkit-host/channel/launch_token.cpp)
target_compile_options(native_tests PRIVATE ${TK_SANITIZE})
# As is the engine's view of who holds the profile's lock.
target_sources(native_tests PRIVATE ${CMAKE_SOURCE_DIR}/webkit-host/profile/lock_holder.cpp)
target_link_libraries(native_tests PRIVATE tk_cores GTest::gtest_main PkgConfig::GLIB)
add_test(NAME native_tests COMMAND native_tests)


# The native tests check the generated art too.
add_dependencies(native_tests tk_art)
target_compile_definitions(native_tests PRIVATE TK_ART_DIR="${TK_ART_DIR}")

# The fuzz targets' invariants run as ordinary tests too, over random
# inputs and the committed seeds; the fuzzers themselves are built with
# clang by scripts/fuzz.sh.
include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake)
tk_add_fuzz_checks(native_tests)

include(${CMAKE_SOURCE_DIR}/bench/native.cmake OPTIONAL)
