# The generated data of a cross build: what the data tools of the Linux build
# (TWK_HOST_BUILD_DIR) made, staged into this build's program folder under
# the same targets as a native build stages it.
set(host_tools ${TWK_HOST_BUILD_DIR}/tools-build)
set(dbase_made ${host_tools}/dbase-tool/dbase.xml)
set(dbase_staged ${TWK_PROGRAM_DIR}/input/dbase.xml)
add_custom_command(
  OUTPUT ${dbase_staged}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TWK_PROGRAM_DIR}/input
  COMMAND ${CMAKE_COMMAND} -E copy ${dbase_made} ${dbase_staged}
  DEPENDS ${dbase_made}
  COMMENT "Staging input/dbase.xml from the Linux build"
  VERBATIM)
add_custom_target(stage_dbase ALL DEPENDS ${dbase_staged})
add_dependencies(stage_program stage_dbase)

set(airports_made ${host_tools}/airports-tool)
set(staged ${TWK_PROGRAM_DIR}/input/airports_msfs.xml ${TWK_PROGRAM_DIR}/input/airports_msfs_names.xml)
add_custom_command(
  OUTPUT ${staged}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TWK_PROGRAM_DIR}/input
  COMMAND ${CMAKE_COMMAND} -E copy ${airports_made}/airports_msfs.xml ${airports_made}/airports_msfs_names.xml
          ${TWK_PROGRAM_DIR}/input
  DEPENDS ${airports_made}/airports_msfs.xml ${airports_made}/airports_msfs_names.xml
  COMMENT "Staging the airports list and names from the Linux build"
  VERBATIM)
file(GLOB groundnets CONFIGURE_DEPENDS ${TWK_REFERENCE_DATA_DIR}/*.groundnet.xml)
foreach(groundnet ${groundnets})
  get_filename_component(name ${groundnet} NAME)
  string(REPLACE ".groundnet.xml" "" code ${name})
  set(archived ${TWK_PROGRAM_DIR}/airports/archive/stock/${code}.xml)
  add_custom_command(
    OUTPUT ${archived}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TWK_PROGRAM_DIR}/airports/archive/stock
    COMMAND ${CMAKE_COMMAND} -E copy ${airports_made}/archive/${code}.xml ${archived}
    DEPENDS ${airports_made}/archive/${code}.xml
    COMMENT "Staging airports/archive/stock/${code}.xml from the Linux build"
    VERBATIM)
  list(APPEND staged ${archived})
endforeach()
add_custom_target(stage_airports ALL DEPENDS ${staged})
add_dependencies(stage_program stage_airports)
