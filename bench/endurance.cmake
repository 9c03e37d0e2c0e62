# Thirty starts and closes of the real program, driven from outside it:
# objects, memory and the processes left behind at the start and the end.
add_executable(endurance_bench ${CMAKE_SOURCE_DIR}/bench/endurance_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/demo_site.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/program_run.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp ${TK_RES_OBJ})
target_link_libraries(endurance_bench PRIVATE tk_system psapi)
target_link_options(endurance_bench PRIVATE ${TK_STATIC_RUNTIME})
add_dependencies(endurance_bench TavemoKelvarn webkit_host)
