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

# Half an hour of faults from a seeded schedule while a player plays: what
# each fault costs, what is lost, what is left behind.
add_executable(soak_bench ${CMAKE_SOURCE_DIR}/bench/soak_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/demo_site.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/program_run.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/private_profile.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/portal_rows.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/small_disk.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/x_pointer.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp ${TK_RES_OBJ})
target_link_libraries(soak_bench PRIVATE tk_system psapi)
target_link_options(soak_bench PRIVATE ${TK_STATIC_RUNTIME})
add_dependencies(soak_bench TavemoKelvarn webkit_host)
