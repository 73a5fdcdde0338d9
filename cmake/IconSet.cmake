# talvix_icon_set(target table): the pictures listed in table (see
# tools/iconset/iconset.cpp for its lines) are drawn at build time from the
# icon sets installed on this machine and compiled into target as
# resources, under the resource paths the table gives. Configure fails when
# a set, or a picture a line names, is not installed.
set(TALVIX_ICON_THEMES /usr/share/icons CACHE PATH "Folder of the installed icon themes (breeze-icon-theme)")
set(TALVIX_FLAGS /usr/share/flags/countries/16x11 CACHE PATH "Folder of the installed flags (famfamfam-flag-png)")

function(talvix_icon_set target table)
  foreach(_need breeze/index.theme breeze-dark/index.theme)
    if(NOT EXISTS ${TALVIX_ICON_THEMES}/${_need})
      message(FATAL_ERROR "The icon set is missing: ${TALVIX_ICON_THEMES}/${_need} not found. "
        "Install the Debian package breeze-icon-theme (scripts/packages.txt).")
    endif()
  endforeach()
  if(NOT EXISTS ${TALVIX_FLAGS}/gb.png)
    message(FATAL_ERROR "The flag set is missing: ${TALVIX_FLAGS}/gb.png not found. "
      "Install the Debian package famfamfam-flag-png (scripts/packages.txt).")
  endif()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} _lines)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/iconset)
  set(_qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n")
  set(_pictures)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
      continue()
    endif()
    # The resource path may hold a blank; the source and size follow it.
    if(NOT _line MATCHES "^:/(.+\\.png) ([^ ]+) [0-9]+x[0-9]+")
      message(FATAL_ERROR "${table}: cannot read the line \"${_line}\"")
    endif()
    set(_alias ${CMAKE_MATCH_1})
    set(_source ${CMAKE_MATCH_2})
    if(_source MATCHES "^flag/(.+)$")
      set(_file ${TALVIX_FLAGS}/${CMAKE_MATCH_1}.png)
      set(_package famfamfam-flag-png)
    elseif(_source MATCHES "^(breeze|breeze-dark)/")
      set(_file ${TALVIX_ICON_THEMES}/${_source}.svg)
      set(_package breeze-icon-theme)
    elseif(_source MATCHES "^text/" OR _source STREQUAL "none")
      set(_file)
    else()
      message(FATAL_ERROR "${table}: unknown source \"${_source}\" for :/${_alias}")
    endif()
    if(_file AND NOT EXISTS ${_file})
      message(FATAL_ERROR "${table}: :/${_alias} is drawn from ${_file}, which is not installed. "
        "Install (or update) the Debian package ${_package}.")
    endif()
    list(APPEND _pictures "${_out}/${_alias}")
    string(APPEND _qrc "    <file alias=\"${_alias}\">${_out}/${_alias}</file>\n")
  endforeach()
  string(APPEND _qrc "  </qresource>\n</RCC>\n")
  set(_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/IconSet.qrc)
  file(CONFIGURE OUTPUT ${_qrc_file} CONTENT "${_qrc}")

  add_custom_command(OUTPUT ${_pictures}
    COMMAND talvix_iconset ${table} ${TALVIX_ICON_THEMES} ${TALVIX_FLAGS} ${_out}
    DEPENDS talvix_iconset ${table}
    COMMENT "Drawing the pictures of the icon sets"
    VERBATIM)
  qt5_add_resources(_rcc ${_qrc_file})
  target_sources(${target} PRIVATE ${_rcc})
endfunction()
