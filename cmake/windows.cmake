# The Windows build: the framework, the program, and its tests that run
# under Wine with real windows.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN=0 _WIN32_WINNT=0x0601
                        WINVER=0x0601 _WIN32_IE=0x0800)
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
set(TK_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
# Libraries the program needs only after its first paint (hover tracking,
# the shell, the URL cache) are bound on their first call instead of at
# process start, where loading and initialising them delays the first
# window. Each list names what the program calls; the plain import libraries
# after them still serve everything else.
set(TK_DELAYED_DLLS comctl32 shell32 wininet)
set(TK_DELAYED_LIBS)
foreach(dll ${TK_DELAYED_DLLS})
  set(lib ${CMAKE_BINARY_DIR}/delay-load/lib${dll}_delayed.a)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay-load
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/cmake/delay-load/${dll}.def
            --dllname ${dll}.dll --output-delaylib ${lib}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delay-load/${dll}.def
    COMMENT "Delay-load library for ${dll}.dll")
  list(APPEND TK_DELAYED_LIBS ${lib})
endforeach()
add_custom_target(tk_delayed_libs DEPENDS ${TK_DELAYED_LIBS})
set(TK_SYSTEM_LIBS user32 gdi32 ${TK_DELAYED_LIBS} comctl32 ole32 oleaut32 uuid shell32 shlwapi
                   wininet ws2_32 bcrypt)

configure_file(${CMAKE_SOURCE_DIR}/res/TavemoKelvarn.exe.manifest
               ${CMAKE_BINARY_DIR}/TavemoKelvarn.exe.manifest COPYONLY)

# Resources compiled once into an object that the program and every test
# executable link, so tests see the real templates, bitmaps and icons.
set(TK_RES_OBJ ${CMAKE_BINARY_DIR}/TavemoKelvarn.res.o)
add_custom_command(
  OUTPUT ${TK_RES_OBJ}
  COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${CMAKE_SOURCE_DIR}/res -I ${CMAKE_SOURCE_DIR}
          -I ${CMAKE_BINARY_DIR} -i ${CMAKE_SOURCE_DIR}/res/TavemoKelvarn.rc -o ${TK_RES_OBJ}
  DEPENDS ${CMAKE_SOURCE_DIR}/res/TavemoKelvarn.rc ${CMAKE_SOURCE_DIR}/res/resource.h
          ${TK_ART_DIR}/stamp ${CMAKE_SOURCE_DIR}/res/TavemoKelvarn.exe.manifest
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Compiling resources")
set_source_files_properties(${TK_RES_OBJ} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

file(GLOB TK_FRAMEWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/framework/*.cpp)
list(REMOVE_ITEM TK_FRAMEWORK_SOURCES ${CMAKE_SOURCE_DIR}/framework/mbcs_search.cpp
     ${CMAKE_SOURCE_DIR}/framework/cstring.cpp)
add_library(tk_framework STATIC ${TK_FRAMEWORK_SOURCES})
target_link_libraries(tk_framework PUBLIC tk_cores ${TK_SYSTEM_LIBS})
add_dependencies(tk_framework tk_delayed_libs)

# The page engine's Windows end: the control that has webkit-host draw the
# pages under Wine, its channel and its document bridge.
file(GLOB_RECURSE TK_ENGINE_CONTROL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine-control/*.cpp)
add_library(tk_engine_control STATIC ${TK_ENGINE_CONTROL_SOURCES})
target_link_libraries(tk_engine_control PUBLIC tk_framework)

# Everything of the system but its entry point and application object.
file(GLOB TK_SYSTEM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/launcher/*.cpp ${CMAKE_SOURCE_DIR}/game/*.cpp
  ${CMAKE_SOURCE_DIR}/browser/*.cpp ${CMAKE_SOURCE_DIR}/controls/*.cpp)
# The platform-free cores among them are already in tk_cores.
get_target_property(TK_CORE_SOURCES tk_cores SOURCES)
list(TRANSFORM TK_CORE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
list(REMOVE_ITEM TK_SYSTEM_SOURCES ${TK_CORE_SOURCES})
add_library(tk_system STATIC ${TK_SYSTEM_SOURCES})
target_include_directories(tk_system PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tk_system PUBLIC tk_engine_control)

add_executable(TavemoKelvarn WIN32 app/main.cpp app/launcher_app.cpp ${TK_RES_OBJ})
target_link_libraries(TavemoKelvarn PRIVATE tk_system)
target_link_options(TavemoKelvarn PRIVATE ${TK_STATIC_RUNTIME})

# The page engine for runs under Wine: a native program, built with the
# machine's own compiler in a tree of its own and placed beside the
# executable, where the browser views look for it.
include(ExternalProject)
ExternalProject_Add(webkit_host
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/webkit-host
  BINARY_DIR ${CMAKE_BINARY_DIR}/engine-build
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${TK_ENGINE_BUILD_TYPE} -DTK_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different
                  ${CMAKE_BINARY_DIR}/engine-build/webkit-host ${CMAKE_BINARY_DIR}/webkit-host
  USES_TERMINAL_BUILD OFF)
add_dependencies(TavemoKelvarn webkit_host)

# GoogleTest from the distribution's sources, cross-built.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One executable per subject; each runs once per test run under Wine.
# A new folder of tests is found at the next build, without a new configure.
file(GLOB TK_WIN_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*)
add_library(tk_win_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_support.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/fake_browser_control.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/page_server.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/process_table.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/demo_site.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/page_reports.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/portal_rows.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/x_pointer.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/program_run.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/recording_browser.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/sound_recording.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/page_engine_control.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/private_profile.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/small_disk.cpp
            ${CMAKE_SOURCE_DIR}/tests/win/support/waiting_engine_run.cpp)
target_link_libraries(tk_win_test_support PUBLIC tk_system GTest::gtest)
# The game window's link tests point the prefix's browser at this script.
configure_file(${CMAKE_SOURCE_DIR}/tests/win/game/record-browser.sh
               ${CMAKE_BINARY_DIR}/record-browser.sh COPYONLY)
# The engine tests search the memory of the program and its engine with it.
configure_file(${CMAKE_SOURCE_DIR}/tests/win/engine/find_in_memory.py
               ${CMAKE_BINARY_DIR}/find_in_memory.py COPYONLY)
# The launcher's shortcut and nothing else, for the shortcut tests to run
# from a folder of their choice.
add_executable(shortcut_writer ${CMAKE_SOURCE_DIR}/tests/win/support/shortcut_writer.cpp
                               ${TK_RES_OBJ})
target_link_libraries(shortcut_writer PRIVATE tk_system)
target_link_options(shortcut_writer PRIVATE ${TK_STATIC_RUNTIME})
foreach(dir ${TK_WIN_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(name STREQUAL "support" OR NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name}_tests ${sources} ${TK_RES_OBJ}
                 ${CMAKE_SOURCE_DIR}/tests/win/support/win_test_main.cpp)
  target_link_libraries(${name}_tests PRIVATE tk_win_test_support)
  target_link_options(${name}_tests PRIVATE ${TK_STATIC_RUNTIME})
  add_dependencies(${name}_tests TavemoKelvarn shortcut_writer)
endforeach()

include(${CMAKE_SOURCE_DIR}/bench/windows.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/debug_info.cmake)
