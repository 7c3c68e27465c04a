# A committed BGL file is what the BGL writer makes of the source beside it.
#   cmake -DWRITER=<bgl-writer> -DSOURCE=<x.json> -DBGL=<x.bgl> -DOUT=<file> -P check_bgl.cmake
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${WRITER} ${SOURCE} ${OUT} RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "bgl-writer could not build ${SOURCE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${BGL} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${BGL} is not what bgl-writer makes of ${SOURCE}; write it again with\n"
                      "  bgl-writer ${SOURCE} ${BGL}\n"
                      "and then python3 tools/demo-liveries/gen_liveries.py for the package's layout.json")
endif()
