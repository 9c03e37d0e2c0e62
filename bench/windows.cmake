# Benchmarks that need the platform's region calls; they run under Wine and
# time themselves with the performance counter.
add_executable(window_shape_bench ${CMAKE_SOURCE_DIR}/bench/window_shape_bench.cpp ${TK_RES_OBJ})
target_link_libraries(window_shape_bench PRIVATE tk_system)
target_link_options(window_shape_bench PRIVATE ${TK_STATIC_RUNTIME})
