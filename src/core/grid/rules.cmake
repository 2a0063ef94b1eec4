# The grid's rule layer (add-on settings, cell pipeline, keys, number
# pictures): portable, on top of vexa_core.
add_library(vexa_gridrules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GridModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberFormat.cpp
)
target_link_libraries(vexa_gridrules PUBLIC vexa_core)
if(NOT WIN32 AND VEXA_SANITIZE)
  target_compile_options(vexa_gridrules PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
endif()
