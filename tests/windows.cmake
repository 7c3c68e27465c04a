# The test programs of the Windows build (test_<folder>.exe), run under Wine
# by scripts/test, one process per folder. What only makes sense on Linux is
# left out here, each file with its reason; the tests of the Windows forms of
# the single instance, the file replacement, wide paths and %APPDATA% are
# in tests/windows.
#
# Linux only, by file:
set(linux_only_tests
  # Our Win32 layer itself (FLTK and headless windows, its mutex lock folder,
  # its painting records): platform/win32 is not built for Windows.
  platform/test_win32_fltk.cpp platform/test_win32_paint.cpp platform/test_win32_system.cpp
  platform/test_win32_text.cpp platform/test_win32_window.cpp
  # It runs the sim-standin program (a Linux tool) as a child process.
  platform/test_standin.cpp
  # Their fixture starts the download stand-in (a Linux program) as a child
  # process.
  refdata/test_download.cpp refdata/test_updates.cpp refdata/test_archive.cpp
  # They start the Linux stand-ins (rt-standin, the download stand-in) or the
  # staged Linux program as child processes; the end-to-end runs under Wine
  # come with the simulator library loaded at run time.
  traffic/test_endtoend_rt.cpp traffic/test_rtlink.cpp liveries/test_scan_order.cpp
  airports/test_airportlist.cpp
  # The application's suite works the main window through the headless
  # backend's hooks (clicks, typing, recorded paints) and runs the program.
)

set(test_libs_windows twk_test_support twk_test_silentsim app)

foreach(folder platform foundation refdata simlink traffic liveries airports windows)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(skipped ${linux_only_tests})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${skipped})
  endforeach()
  if(srcs)
    add_executable(test_${folder} ${srcs})
    target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(test_${folder} PRIVATE ${test_libs_${folder}})
    add_dependencies(test_${folder} stage_program)
  endif()
endforeach()

# The program's own resources (icon, name, version, manifest), so that the
# Windows suite can check what tarnwick.exe carries.
target_sources(test_windows PRIVATE ${CMAKE_BINARY_DIR}/app/resources/tarnwick.rc)
target_link_libraries(test_windows PRIVATE version)
add_dependencies(test_windows tarnwick)

# Our client as SimConnect.dll beside the test programs: the Windows suite
# loads it as the program loads the simulator's.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/SimConnect.dll
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:simconnect_standin_dll> ${CMAKE_CURRENT_BINARY_DIR}/SimConnect.dll
  DEPENDS simconnect_standin_dll $<TARGET_FILE:simconnect_standin_dll>)
add_custom_target(stage_test_simconnect_dll ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/SimConnect.dll)
add_dependencies(test_windows stage_test_simconnect_dll)
