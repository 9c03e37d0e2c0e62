# Benchmarks of the platform-free cores, with Google Benchmark when the
# distribution's package is installed.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(mask_runs_bench ${CMAKE_SOURCE_DIR}/bench/mask_runs_bench.cpp
                 ${CMAKE_SOURCE_DIR}/launcher/mask_runs.cpp)
  target_include_directories(mask_runs_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(mask_runs_bench PRIVATE -O2)
  target_compile_definitions(mask_runs_bench PRIVATE TK_ART_DIR="${TK_ART_DIR}")
  target_link_libraries(mask_runs_bench PRIVATE benchmark::benchmark)
  add_dependencies(mask_runs_bench tk_art)
endif()
if(benchmark_FOUND)
  add_executable(cache_walk_bench ${CMAKE_SOURCE_DIR}/bench/cache_walk_bench.cpp
                 ${CMAKE_SOURCE_DIR}/browser/cache_walk.cpp)
  target_include_directories(cache_walk_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(cache_walk_bench PRIVATE -O2)
  target_link_libraries(cache_walk_bench PRIVATE benchmark::benchmark)
endif()
if(benchmark_FOUND)
  add_executable(line_reader_bench ${CMAKE_SOURCE_DIR}/bench/line_reader_bench.cpp
                 ${CMAKE_SOURCE_DIR}/engine-protocol/engine_protocol.cpp)
  target_include_directories(line_reader_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(line_reader_bench PRIVATE -O2)
  target_link_libraries(line_reader_bench PRIVATE benchmark::benchmark)
endif()
# The frame benchmark's native end: a frame counter that watches the X
# screen, and the engine's own bare window to compare the game window with.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TK_BENCH_X11 QUIET IMPORTED_TARGET x11)
  pkg_check_modules(TK_BENCH_WEBKIT QUIET IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()
if(TK_BENCH_X11_FOUND)
  add_executable(frame_counter ${CMAKE_SOURCE_DIR}/bench/frame_counter.cpp)
  target_link_libraries(frame_counter PRIVATE PkgConfig::TK_BENCH_X11)
  # Start-up from the shell, cold and warm, read back from the X screen.
  add_executable(shell_start_bench ${CMAKE_SOURCE_DIR}/bench/shell_start_bench.cpp)
  target_link_libraries(shell_start_bench PRIVATE PkgConfig::TK_BENCH_X11)
endif()
if(TK_BENCH_WEBKIT_FOUND)
  add_executable(bare_engine_window ${CMAKE_SOURCE_DIR}/bench/bare_engine_window.cpp)
  target_link_libraries(bare_engine_window PRIVATE PkgConfig::TK_BENCH_WEBKIT)
endif()
