# Compiles one language's help: its sources and the shared files are staged
# in STAGE_DIR (the project texts in the Windows code page the help viewer
# reads them in, the pages in UTF-8 as they declare), compiled there with
# MAKECHM, and the result copied to OUTPUT.
file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
file(GLOB pages "${LANG_DIR}/*.htm")
file(COPY ${pages} "${SHARED_DIR}/vexa.css" "${SHARED_DIR}/contexts.h" "${SHARED_DIR}/aliases.txt"
     DESTINATION "${STAGE_DIR}")
file(GLOB texts "${LANG_DIR}/*.hhp" "${LANG_DIR}/*.hhc" "${LANG_DIR}/*.hhk" "${LANG_DIR}/CSHelp.txt")
foreach(text ${texts})
  get_filename_component(name "${text}" NAME)
  execute_process(COMMAND iconv -f UTF-8 -t WINDOWS-1252 "${text}" OUTPUT_FILE "${STAGE_DIR}/${name}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${text}: not representable in the Windows code page")
  endif()
endforeach()
execute_process(COMMAND "${MAKECHM}" "${PROJECT}" WORKING_DIRECTORY "${STAGE_DIR}" RESULT_VARIABLE failed)
get_filename_component(output_name "${OUTPUT}" NAME)
if(failed OR NOT EXISTS "${STAGE_DIR}/${output_name}")
  message(FATAL_ERROR "${PROJECT}: the help could not be compiled")
endif()
file(COPY_FILE "${STAGE_DIR}/${output_name}" "${OUTPUT}")
