# Copies the Free Pascal CHM project and writer units into TOOL_DIR with two
# changes: the context map ([MAP]) names a topic by its path inside the help
# file (3.2.2 writes the absolute path of the project's folder before it, so
# no context opens), and the file stores no time of day (the same sources
# give the same bytes).
function(patch_unit name from to)
  file(READ "${CHM_SOURCE_DIR}/${name}" text)
  string(REPLACE "${from}" "${to}" patched "${text}")
  if(patched STREQUAL text)
    message(FATAL_ERROR "${name}: the expected text was not found; check the Free Pascal version")
  endif()
  file(WRITE "${TOOL_DIR}/${name}" "${patched}")
endfunction()

file(MAKE_DIRECTORY "${TOOL_DIR}")
patch_unit(chmfilewriter.pas
  "Writer.AddContext(nd.ContextNumber,IncludeTrailingPathDelimiter(FBasePath)+files[i]);"
  "Writer.AddContext(nd.ContextNumber,files[i]);")
patch_unit(chmwriter.pas "MilliSecondOfTheDay(Now)" "0")
