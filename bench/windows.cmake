# Benchmarks that need the platform's region calls; they run under Wine and
# time themselves with the performance counter.
add_executable(window_shape_bench ${CMAKE_SOURCE_DIR}/bench/window_shape_bench.cpp ${TK_RES_OBJ})
target_link_libraries(window_shape_bench PRIVATE tk_system)
target_link_options(window_shape_bench PRIVATE ${TK_STATIC_RUNTIME})

# The page engine: start, first paint, navigation and memory, with the engine
# program beside the benchmark.
add_executable(engine_bench ${CMAKE_SOURCE_DIR}/bench/engine_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp ${TK_RES_OBJ})
target_link_libraries(engine_bench PRIVATE tk_system)
target_link_options(engine_bench PRIVATE ${TK_STATIC_RUNTIME})
add_dependencies(engine_bench webkit_host)

# Two hundred trips from the server list to a game and back in one process:
# object counts and private memory at the start and the end.
add_executable(journey_bench ${CMAKE_SOURCE_DIR}/bench/journey_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/demo_site.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp ${TK_RES_OBJ})
target_link_libraries(journey_bench PRIVATE tk_system)
target_link_options(journey_bench PRIVATE ${TK_STATIC_RUNTIME})
add_dependencies(journey_bench webkit_host)

# Start-up from outside: the launcher's skin and portal on the screen against
# a bare program showing the same bitmap, run alternately.
add_executable(bare_skin_window WIN32 ${CMAKE_SOURCE_DIR}/bench/bare_skin_window.cpp ${TK_RES_OBJ})
target_include_directories(bare_skin_window PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(bare_skin_window PRIVATE ${TK_STATIC_RUNTIME})
add_executable(startup_bench ${CMAKE_SOURCE_DIR}/bench/startup_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/demo_site.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/program_run.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp ${TK_RES_OBJ})
target_link_libraries(startup_bench PRIVATE tk_system)
target_link_options(startup_bench PRIVATE ${TK_STATIC_RUNTIME})
add_dependencies(startup_bench bare_skin_window TavemoKelvarn webkit_host)
include(${CMAKE_CURRENT_LIST_DIR}/endurance.cmake)

# Frames per second of an animated page in the game window against the
# engine's own bare window, counted from outside by the native frame
# counter (both native tools come from the native build beside this one).
# What both frame benchmarks run the program and count its frames with.
set(TK_FRAME_BENCH_SOURCES ${CMAKE_SOURCE_DIR}/bench/screen_frames.cpp
    ${CMAKE_SOURCE_DIR}/bench/portal_link.cpp
    ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
    ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
    ${CMAKE_SOURCE_DIR}/tests/win/support/program_run.cpp
    ${CMAKE_SOURCE_DIR}/tests/win/support/x_pointer.cpp
    ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp ${TK_RES_OBJ})
add_executable(frame_bench ${CMAKE_SOURCE_DIR}/bench/frame_bench.cpp ${TK_FRAME_BENCH_SOURCES})
target_link_libraries(frame_bench PRIVATE tk_system)
target_link_options(frame_bench PRIVATE ${TK_STATIC_RUNTIME})
target_compile_definitions(frame_bench PRIVATE TK_NATIVE_BIN_DIR="${CMAKE_BINARY_DIR}/../native")
add_dependencies(frame_bench TavemoKelvarn webkit_host)

# Game engines' pages (bench/engine-pages, the engines installed by npm into
# the build tree by scripts/bench.sh) in the game window, the engine's bare
# window and chromium, counted by the pages and on the X screen.
add_executable(game_engine_bench ${CMAKE_SOURCE_DIR}/bench/game_engine_bench.cpp
               ${CMAKE_SOURCE_DIR}/bench/engine_page_runs.cpp ${TK_FRAME_BENCH_SOURCES})
target_link_libraries(game_engine_bench PRIVATE tk_system)
target_link_options(game_engine_bench PRIVATE ${TK_STATIC_RUNTIME})
target_compile_definitions(game_engine_bench PRIVATE
  TK_NATIVE_BIN_DIR="${CMAKE_BINARY_DIR}/../native"
  TK_ENGINE_PAGES_DIR="${CMAKE_BINARY_DIR}/../engine-pages"
  TK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(game_engine_bench TavemoKelvarn webkit_host)
