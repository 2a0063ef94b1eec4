# JPEG and PNG codecs as two targets:
#   target_link_libraries(x PRIVATE vexa::jpeg vexa::png)
# vexa::jpeg gives the IJG API (jpeglib.h; include <cstdio> first), vexa::png
# gives png.h and brings zlib along, vexa::deflate gives libdeflate.h.
#
# Host: Debian's -dev packages (libjpeg62-turbo-dev, libpng-dev, zlib1g-dev,
# libdeflate-dev).
# Windows: libjpeg-turbo (with SIMD) and libpng, static, built from Debian's
# source packages with the active toolchain at configure time, so their
# imported libraries exist before any target uses them. Later configures
# reuse them; they are built again only when the sources, the compiler or the
# options below change, or their output disappears.
#
# Cache variables (Windows only):
#   VEXA_THIRD_PARTY_DIR  where sources (src/), build trees (build/) and the
#                         built libraries (install/) live; default
#                         <build>/third_party. Pointing several build folders
#                         at one directory shares the work; builds are
#                         serialised by a lock.
#   VEXA_CODEC_JOBS       parallel compile jobs for the codec builds (2).
include_guard(GLOBAL)

if(NOT WIN32)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  # Visible to every directory, like the Windows targets.
  foreach(t JPEG::JPEG PNG::PNG ZLIB::ZLIB)
    get_target_property(is_global ${t} IMPORTED_GLOBAL)
    if(NOT is_global)
      set_target_properties(${t} PROPERTIES IMPORTED_GLOBAL TRUE)
    endif()
  endforeach()
  add_library(vexa::jpeg INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vexa::jpeg INTERFACE JPEG::JPEG)
  add_library(vexa::png INTERFACE IMPORTED GLOBAL)
  target_link_libraries(vexa::png INTERFACE PNG::PNG ZLIB::ZLIB)
  find_library(VEXA_DEFLATE_LIBRARY NAMES deflate REQUIRED)
  find_path(VEXA_DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  add_library(vexa::deflate UNKNOWN IMPORTED GLOBAL)
  set_target_properties(vexa::deflate PROPERTIES
    IMPORTED_LOCATION "${VEXA_DEFLATE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VEXA_DEFLATE_INCLUDE_DIR}")
  return()
endif()

set(VEXA_THIRD_PARTY_DIR "${CMAKE_BINARY_DIR}/third_party" CACHE PATH
    "Sources, build trees and results of the Windows codec builds")
set(VEXA_CODEC_JOBS 2 CACHE STRING "Parallel jobs for the Windows codec builds")

set(_vexa_tp "${VEXA_THIRD_PARTY_DIR}")
set(_vexa_fetch "${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-codec-sources.sh")
file(MAKE_DIRECTORY "${_vexa_tp}")
# Other build folders sharing the directory wait until this file is done.
file(LOCK "${_vexa_tp}/.build.lock" GUARD FILE TIMEOUT 1800
     RESULT_VARIABLE _vexa_lock)
if(_vexa_lock)
  message(FATAL_ERROR "Codecs: cannot lock ${_vexa_tp}/.build.lock: ${_vexa_lock}")
endif()

# zlib comes from libz-mingw-w64-dev; the .a, not the import library, so
# nothing needs zlib1.dll.
find_library(VEXA_ZLIB_LIBRARY NAMES libz.a)
find_path(VEXA_ZLIB_INCLUDE_DIR zlib.h)
if(NOT VEXA_ZLIB_LIBRARY OR NOT VEXA_ZLIB_INCLUDE_DIR)
  message(FATAL_ERROR "Codecs: static zlib for the target not found; install libz-mingw-w64-dev")
endif()

execute_process(COMMAND bash "${_vexa_fetch}" "${_vexa_tp}/src"
                RESULT_VARIABLE _vexa_rc ERROR_VARIABLE _vexa_err)
if(_vexa_rc)
  message(FATAL_ERROR "Codecs: fetching sources failed:\n${_vexa_err}")
elseif(_vexa_err)
  message(STATUS "${_vexa_err}")
endif()

# Inner builds use the same toolchain and generator as this one.
set(_vexa_common -G "${CMAKE_GENERATOR}" -Wno-dev
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
if(CMAKE_MAKE_PROGRAM)
  list(APPEND _vexa_common -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM})
endif()
if(CMAKE_TOOLCHAIN_FILE)
  # A relative path is looked up like CMake does: build folder, then sources.
  get_filename_component(_vexa_tc "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  if(NOT EXISTS "${_vexa_tc}")
    get_filename_component(_vexa_tc "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  endif()
  list(APPEND _vexa_common -DCMAKE_TOOLCHAIN_FILE=${_vexa_tc})
else()
  list(APPEND _vexa_common -DCMAKE_SYSTEM_NAME=${CMAKE_SYSTEM_NAME}
       -DCMAKE_SYSTEM_PROCESSOR=${CMAKE_SYSTEM_PROCESSOR}
       -DCMAKE_RC_COMPILER=${CMAKE_RC_COMPILER})
endif()

# Builds one library target of a Debian source tree into
# ${_vexa_tp}/install/NAME, copying LIBFILE and HEADERS (paths relative to the
# source tree, or to the build tree when prefixed with "build:") there.
# Only the library target is built: the tools and tests would double the time.
function(_vexa_codec name srcname target libfile)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "OPTIONS;HEADERS")
  set(src "${_vexa_tp}/src/${srcname}")
  set(bld "${_vexa_tp}/build/${name}")
  set(out "${_vexa_tp}/install/${name}")
  set(stamp "${out}/.vexa-stamp")
  file(READ "${src}/.vexa-version" version)
  string(STRIP "${version}" version)
  string(JOIN "\n" key "${srcname} ${version}"
         "${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_VERSION}"
         "${_vexa_common};${arg_OPTIONS}" "${target} ${libfile}" "${arg_HEADERS}")

  set(current "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" current)
  endif()
  get_filename_component(libname "${libfile}" NAME)
  if(NOT current STREQUAL key OR NOT EXISTS "${out}/lib/${libname}")
    message(STATUS "Codecs: building ${srcname} ${version} (log: ${bld}.log)")
    string(TIMESTAMP t0 "%s")
    file(REMOVE_RECURSE "${bld}")
    file(REMOVE "${bld}.log" "${stamp}")
    foreach(step configure build)
      if(step STREQUAL configure)
        # Nothing is installed, but libjpeg-turbo's default prefix (c:/...)
        # is not a path its configure accepts on Linux.
        set(cmd "${CMAKE_COMMAND}" -S "${src}" -B "${bld}" ${_vexa_common}
            -DCMAKE_INSTALL_PREFIX=${out} ${arg_OPTIONS})
      else()
        set(cmd "${CMAKE_COMMAND}" --build "${bld}" --target ${target}
            -j ${VEXA_CODEC_JOBS})
      endif()
      execute_process(COMMAND ${cmd} RESULT_VARIABLE rc
                      OUTPUT_VARIABLE log ERROR_VARIABLE log)
      file(APPEND "${bld}.log" "${log}")
      if(rc)
        message(FATAL_ERROR "Codecs: ${step} of ${srcname} failed (${rc}); see ${bld}.log:\n${log}")
      endif()
    endforeach()
    # Unchanged files keep their times, so users neither recompile nor relink.
    file(MAKE_DIRECTORY "${out}/lib" "${out}/include")
    file(COPY_FILE "${bld}/${libfile}" "${out}/lib/${libname}" ONLY_IF_DIFFERENT)
    foreach(h IN LISTS arg_HEADERS)
      if(h MATCHES "^build:(.*)")
        set(h "${bld}/${CMAKE_MATCH_1}")
      else()
        set(h "${src}/${h}")
      endif()
      get_filename_component(hname "${h}" NAME)
      file(COPY_FILE "${h}" "${out}/include/${hname}" ONLY_IF_DIFFERENT)
    endforeach()
    # Written last: a failed or interrupted build leaves no stamp.
    file(WRITE "${stamp}" "${key}")
    string(TIMESTAMP t1 "%s")
    math(EXPR secs "${t1} - ${t0}")
    message(STATUS "Codecs: ${srcname} built in ${secs} s")
  endif()

  # Losing the result makes the next build configure (and so rebuild) again.
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${stamp}" "${out}/lib/${libname}")
  set(_vexa_codec_out "${out}" PARENT_SCOPE)
  set(_vexa_codec_lib "${out}/lib/${libname}" PARENT_SCOPE)
endfunction()

_vexa_codec(jpeg libjpeg-turbo jpeg-static libjpeg.a
  OPTIONS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
          -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  HEADERS jpeglib.h jmorecfg.h jerror.h build:jconfig.h)
add_library(vexa::jpeg STATIC IMPORTED GLOBAL)
set_target_properties(vexa::jpeg PROPERTIES
  IMPORTED_LOCATION "${_vexa_codec_lib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_vexa_codec_out}/include")

_vexa_codec(png libpng1.6 png_static libpng16.a
  OPTIONS -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
          -DZLIB_LIBRARY=${VEXA_ZLIB_LIBRARY} -DZLIB_INCLUDE_DIR=${VEXA_ZLIB_INCLUDE_DIR}
  HEADERS png.h pngconf.h build:pnglibconf.h)
add_library(vexa::zlib STATIC IMPORTED GLOBAL)
set_target_properties(vexa::zlib PROPERTIES
  IMPORTED_LOCATION "${VEXA_ZLIB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VEXA_ZLIB_INCLUDE_DIR}")
add_library(vexa::png STATIC IMPORTED GLOBAL)
set_target_properties(vexa::png PROPERTIES
  IMPORTED_LOCATION "${_vexa_codec_lib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_vexa_codec_out}/include"
  INTERFACE_LINK_LIBRARIES vexa::zlib)

# libdeflate is plain C with no configure step (Debian's 1.14 builds with
# make): its library sources are compiled here, with this toolchain.
set(_vexa_deflate "${_vexa_tp}/src/libdeflate")
file(GLOB _vexa_deflate_sources "${_vexa_deflate}/lib/*.c" "${_vexa_deflate}/lib/x86/*.c")
if(NOT _vexa_deflate_sources)
  message(FATAL_ERROR "Codecs: no libdeflate sources in ${_vexa_deflate}")
endif()
add_library(vexa_deflate STATIC ${_vexa_deflate_sources})
target_include_directories(vexa_deflate SYSTEM PUBLIC "${_vexa_deflate}")
target_compile_options(vexa_deflate PRIVATE -w)
add_library(vexa::deflate ALIAS vexa_deflate)

file(LOCK "${_vexa_tp}/.build.lock" RELEASE)
