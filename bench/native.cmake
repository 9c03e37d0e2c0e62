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
