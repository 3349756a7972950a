# SPDX-License-Identifier: GPL-3.0-or-later
# Gathers the three font families into <build>/share/fonts, where the program loads them from:
# Manrope from Debian's fonts-manrope, Outfit and Plus Jakarta Sans from the npm @fontsource
# packages, whose Basic Latin and Latin Extended subsets are joined into one file per weight.
set(VANTREL_FONT_DIR ${CMAKE_BINARY_DIR}/share/fonts)
file(MAKE_DIRECTORY ${VANTREL_FONT_DIR})

foreach(_dir /usr/share/fonts/truetype/manrope /usr/share/fonts/opentype/manrope)
  if(EXISTS ${_dir})
    file(GLOB _fonts ${_dir}/*.ttf ${_dir}/*.otf)
    file(COPY ${_fonts} DESTINATION ${VANTREL_FONT_DIR})
  endif()
endforeach()

set(_webfont_dirs)
foreach(_package outfit plus-jakarta-sans)
  set(_dir ${CMAKE_SOURCE_DIR}/node_modules/@fontsource/${_package}/files)
  if(EXISTS ${_dir})
    list(APPEND _webfont_dirs ${_dir})
  else()
    message(WARNING "${_dir} is missing (run scripts/install-deps); the default font stands in")
  endif()
endforeach()
if(_webfont_dirs)
  # Debian's interpreter, which has python3-fonttools.
  execute_process(
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/merge_font_subsets.py ${VANTREL_FONT_DIR} ${_webfont_dirs}
    RESULT_VARIABLE _merged ERROR_VARIABLE _merge_error)
  if(NOT _merged EQUAL 0)
    message(WARNING "joining the web font subsets failed (is python3-fonttools installed?): ${_merge_error}")
  endif()
endif()
target_compile_definitions(vantrel_lib PUBLIC VANTREL_BUILD_FONT_DIR="${VANTREL_FONT_DIR}")
