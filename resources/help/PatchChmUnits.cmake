# Copies the Free Pascal CHM project and writer units into TOOL_DIR with
# three changes: the context map ([MAP]) names a topic by its path inside the
# help file (3.2.2 writes the absolute path of the project's folder before
# it, so no context opens); the index map's entry count is written (3.2.2
# leaves two bytes of whatever memory held); and the file stores no time of
# day. The same sources then give the same bytes.
# Replaces `from` by `to` in the variable named `var`; the text must be there.
function(replace_in var from to)
  string(FIND "${${var}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${from}: not found; check the Free Pascal version")
  endif()
  string(REPLACE "${from}" "${to}" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${TOOL_DIR}")
file(READ "${CHM_SOURCE_DIR}/chmfilewriter.pas" project)
replace_in(project "Writer.AddContext(nd.ContextNumber,IncludeTrailingPathDelimiter(FBasePath)+files[i]);"
           "Writer.AddContext(nd.ContextNumber,files[i]);")
file(WRITE "${TOOL_DIR}/chmfilewriter.pas" "${project}")

file(READ "${CHM_SOURCE_DIR}/chmwriter.pas" writer)
replace_in(writer "MilliSecondOfTheDay(Now)" "0")
replace_in(writer "  AppendBinaryIndexStream(IndexStream,datastream,MapStream,PropertyStream,chw);"
           "  MapStream.Position:=0;\n  MapStream.WriteWord(NToLE(Word((MapStream.Size-2) div 8)));\n  AppendBinaryIndexStream(IndexStream,datastream,MapStream,PropertyStream,chw);")
file(WRITE "${TOOL_DIR}/chmwriter.pas" "${writer}")
