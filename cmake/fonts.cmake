# SPDX-License-Identifier: GPL-3.0-or-later
# Gathers the three font families into build/share/fonts, where the program loads them from.
set(VANTREL_FONT_DIR ${CMAKE_BINARY_DIR}/share/fonts)
file(MAKE_DIRECTORY ${VANTREL_FONT_DIR})
set(_font_sources
  /usr/share/fonts/truetype/manrope
  /usr/share/fonts/opentype/manrope
  ${CMAKE_SOURCE_DIR}/node_modules/@fontsource/outfit/files
  ${CMAKE_SOURCE_DIR}/node_modules/@fontsource/plus-jakarta-sans/files)
foreach(_dir IN LISTS _font_sources)
  if(EXISTS ${_dir})
    file(GLOB _fonts ${_dir}/*.ttf ${_dir}/*.otf ${_dir}/*latin-[0-9]*-normal.woff)
    if(_fonts)
      file(COPY ${_fonts} DESTINATION ${VANTREL_FONT_DIR})
    endif()
  endif()
endforeach()
target_compile_definitions(vantrel_lib PUBLIC VANTREL_BUILD_FONT_DIR="${VANTREL_FONT_DIR}")
