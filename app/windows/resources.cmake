# The Windows program's resources and form: a GUI program (no console
# window) with its icon, name, version and manifest compiled in by windres.
# The version is the program's own (foundation/version.h).
file(STRINGS ${PROJECT_SOURCE_DIR}/foundation/version.h version_line REGEX "programVersionText = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TWK_RC_VERSION "${version_line}")
string(REPLACE "." "," TWK_RC_VERSION_COMMAS "${TWK_RC_VERSION}")
set(rc_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(TWK_RC_ICON ${rc_dir}/tarnwick.ico)
set(TWK_RC_MANIFEST ${rc_dir}/tarnwick.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.manifest.in ${TWK_RC_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.rc.in ${rc_dir}/tarnwick.rc @ONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${TWK_RC_ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${TWK_RC_ICON}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.py
  COMMENT "Drawing the program's icon"
  VERBATIM)
set_source_files_properties(${rc_dir}/tarnwick.rc PROPERTIES OBJECT_DEPENDS "${TWK_RC_ICON};${TWK_RC_MANIFEST}")
target_sources(tarnwick PRIVATE ${rc_dir}/tarnwick.rc)
target_link_options(tarnwick PRIVATE -mwindows)
