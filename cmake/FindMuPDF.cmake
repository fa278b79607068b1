# Finds MuPDF and everything its archives need at link time, as the imported
# target MuPDF::MuPDF.
#
# Debian ships MuPDF as static archives only, and its pkg-config file lists
# neither harfbuzz nor the thread library, so the link line is assembled
# here: each library MuPDF was built against is found through pkg-config
# where it has a module, by find_library otherwise, and a missing one stops
# the configuration naming the Debian package that provides it.
#
# Result variables: MuPDF_FOUND, MuPDF_INCLUDE_DIR, MuPDF_LIBRARY,
# MuPDF_THIRD_LIBRARY, MuPDF_VERSION (when pkg-config knows it).

find_package(PkgConfig QUIET)
find_package(Threads QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_MuPDF QUIET mupdf)
endif()

find_path(MuPDF_INCLUDE_DIR mupdf/fitz.h HINTS ${PC_MuPDF_INCLUDEDIR} ${PC_MuPDF_INCLUDE_DIRS})
find_library(MuPDF_LIBRARY NAMES mupdf HINTS ${PC_MuPDF_LIBDIR} ${PC_MuPDF_LIBRARY_DIRS})
find_library(MuPDF_THIRD_LIBRARY NAMES mupdf-third HINTS ${PC_MuPDF_LIBDIR} ${PC_MuPDF_LIBRARY_DIRS})
set(MuPDF_VERSION ${PC_MuPDF_VERSION})

# One dependency of the archives: NAME is the imported target's suffix,
# MODULE the pkg-config module (empty: none), LIBRARY the library's name
# for find_library, PACKAGE the Debian package that provides it.
set(_MuPDF_MISSING "")
set(_MuPDF_DEPENDENCIES "")
function(_mupdf_find_dependency NAME MODULE LIBRARY PACKAGE)
  set(target MuPDF::_${NAME})
  if(TARGET ${target})
    set(_MuPDF_DEPENDENCIES ${_MuPDF_DEPENDENCIES} ${target} PARENT_SCOPE)
    return()
  endif()
  if(MODULE AND PKG_CONFIG_FOUND)
    pkg_check_modules(_MuPDF_PC_${NAME} QUIET IMPORTED_TARGET GLOBAL ${MODULE})
    if(_MuPDF_PC_${NAME}_FOUND)
      add_library(${target} ALIAS PkgConfig::_MuPDF_PC_${NAME})
      set(_MuPDF_DEPENDENCIES ${_MuPDF_DEPENDENCIES} ${target} PARENT_SCOPE)
      return()
    endif()
  endif()
  find_library(MuPDF_${NAME}_LIBRARY NAMES ${LIBRARY})
  if(MuPDF_${NAME}_LIBRARY)
    add_library(${target} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${MuPDF_${NAME}_LIBRARY})
    set(_MuPDF_DEPENDENCIES ${_MuPDF_DEPENDENCIES} ${target} PARENT_SCOPE)
  else()
    set(_MuPDF_MISSING ${_MuPDF_MISSING} "lib${LIBRARY} (Debian package ${PACKAGE})" PARENT_SCOPE)
  endif()
endfunction()

if(MuPDF_INCLUDE_DIR AND MuPDF_LIBRARY AND MuPDF_THIRD_LIBRARY)
  _mupdf_find_dependency(JBIG2DEC jbig2dec jbig2dec libjbig2dec0-dev)
  _mupdf_find_dependency(JPEG libjpeg jpeg libjpeg62-turbo-dev)
  _mupdf_find_dependency(OPENJP2 libopenjp2 openjp2 libopenjp2-7-dev)
  _mupdf_find_dependency(GUMBO gumbo gumbo libgumbo-dev)
  _mupdf_find_dependency(MUJS mujs mujs libmujs-dev)
  _mupdf_find_dependency(ZLIB zlib z zlib1g-dev)
  _mupdf_find_dependency(FREETYPE freetype2 freetype libfreetype-dev)
  _mupdf_find_dependency(HARFBUZZ harfbuzz harfbuzz libharfbuzz-dev)
  # The C library's maths part has no pkg-config module.
  _mupdf_find_dependency(MATH "" m libc6-dev)
  if(NOT Threads_FOUND)
    list(APPEND _MuPDF_MISSING "the thread library (Debian package libc6-dev)")
  endif()
endif()

set(_MuPDF_REASON "")
set(_MuPDF_COMPLETE "")
if(NOT MuPDF_INCLUDE_DIR OR NOT MuPDF_LIBRARY OR NOT MuPDF_THIRD_LIBRARY)
  set(_MuPDF_REASON "MuPDF's headers or archives are missing: install the Debian package libmupdf-dev")
elseif(_MuPDF_MISSING)
  list(JOIN _MuPDF_MISSING ", " _MuPDF_MISSING_TEXT)
  set(_MuPDF_REASON "MuPDF links against libraries that are missing: ${_MuPDF_MISSING_TEXT}")
else()
  set(_MuPDF_COMPLETE TRUE)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF
  REQUIRED_VARS MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR _MuPDF_COMPLETE
  VERSION_VAR MuPDF_VERSION
  REASON_FAILURE_MESSAGE "${_MuPDF_REASON}")

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
  # libmupdf needs libmupdf-third, which needs the system libraries: the
  # link line follows that order.
  add_library(MuPDF::_THIRD STATIC IMPORTED)
  set_target_properties(MuPDF::_THIRD PROPERTIES IMPORTED_LOCATION ${MuPDF_THIRD_LIBRARY}
    INTERFACE_LINK_LIBRARIES "${_MuPDF_DEPENDENCIES};Threads::Threads")
  add_library(MuPDF::MuPDF UNKNOWN IMPORTED)
  # An imported target's include folder is a system folder: MuPDF's headers
  # do not count against our warnings.
  set_target_properties(MuPDF::MuPDF PROPERTIES
    IMPORTED_LOCATION ${MuPDF_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${MuPDF_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES MuPDF::_THIRD)
endif()

mark_as_advanced(MuPDF_INCLUDE_DIR MuPDF_LIBRARY MuPDF_THIRD_LIBRARY)
