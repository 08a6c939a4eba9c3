# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged Debian package trees,
# one per install component: compresses the manual pages and adds
# /usr/share/doc/PACKAGE/copyright in Debian's machine-readable format (from
# LICENSE) and changelog.gz in Debian's changelog format (from CHANGELOG.md),
# as Debian policy asks of every package.

set(source_dir "${CPACK_FOLDERWALL_SOURCE_DIR}")
# Debian changelogs are wrapped to this width.
set(text_width 78)

include(${CMAKE_CURRENT_LIST_DIR}/text.cmake)

# The program loads its X module from the library folder of the prefix it was
# built for; packed under another, X11, LXDE and sway would refuse every run.
if(NOT CPACK_FOLDERWALL_BUILT_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "built for ${CPACK_FOLDERWALL_BUILT_PREFIX}, packed for "
    "${CPACK_PACKAGING_INSTALL_PREFIX}: configure with "
    "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()

# gzip -9n: no name or time inside, so the bytes depend on the text alone.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
  file(CHMOD "${file}.gz" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Appends one changelog item, wrapped, to the variable named `out`.
function(append_item out text)
  set(result "${${out}}")
  plain_inline("${text}" text)
  append_wrapped(result "${text}" ${text_width} "  * " "    ")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The RFC 5322 date Debian wants, for the given minute past midnight UTC of
# an ISO date.
function(rfc_date iso minute out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "CHANGELOG.md: '${iso}' is not a YYYY-MM-DD date")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # Sakamoto's method: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET day_names ${weekday} day_name)
  list(GET month_names ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  math(EXPR hour "${minute} / 60")
  math(EXPR minute "${minute} % 60")
  foreach(part hour minute)
    if(${part} LESS 10)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${day_name}, ${day} ${month_name} ${year} ${hour}:${minute}:00 +0000" PARENT_SCOPE)
endfunction()

# Closes the release being read: its items, then the trailer line.
macro(finish_release)
  if(release_version)
    if(NOT pending_item STREQUAL "")
      append_item(release_text "${pending_item}")
    endif()
    math(EXPR release_count "${release_count} + 1")
    set(release_${release_count}_version "${release_version}")
    set(release_${release_count}_text "${release_text}")
    set(release_${release_count}_day "${release_day}")
  endif()
  set(release_version "")
  set(release_text "")
  set(pending_item "")
endmacro()

# copyright: one stanza for every file, then the license text as LICENSE has it.
file(READ "${source_dir}/LICENSE" remaining)
set(holder "")
set(license_text "")
while(NOT remaining STREQUAL "")
  next_line(remaining line)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endwhile()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
if(holder STREQUAL "" OR license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the license text")
endif()
string(CONCAT copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_DEBIAN_PACKAGE_NAME}\n"
  "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  "${license_text}")

# The changelog: each released "## [x.y.z] - date" section of CHANGELOG.md
# since the first Debian package, its "- " items in order, newest first.
file(READ "${source_dir}/CHANGELOG.md" remaining)
set(release_count 0)
set(release_version "")
set(release_text "")
set(pending_item "")
while(NOT remaining STREQUAL "")
  next_line(remaining line)
  if(line MATCHES "^## ")
    finish_release()
    if(line MATCHES "^## \\[([0-9][^]]*)\\] - (.+)$")
      set(version "${CMAKE_MATCH_1}")
      set(date "${CMAKE_MATCH_2}")
      if(version VERSION_GREATER_EQUAL CPACK_FOLDERWALL_FIRST_DEBIAN_VERSION)
        set(release_version "${version}")
        set(release_day "${date}")
      endif()
    endif()
  elseif(NOT release_version)
    # Text outside a release section (the heading, Unreleased, old releases).
  elseif(line MATCHES "^- (.*)$")
    if(NOT pending_item STREQUAL "")
      append_item(release_text "${pending_item}")
    endif()
    set(pending_item "${CMAKE_MATCH_1}")
  elseif(NOT pending_item STREQUAL "" AND line MATCHES "^  +(.*)$")
    string(APPEND pending_item " ${CMAKE_MATCH_1}")
  endif()
endwhile()
finish_release()
# Oldest first, each release stamped at midnight of its day, or a minute
# after the one before when both were made the same day: every entry is then
# newer than the one below it, as Debian asks, from the text alone.
set(previous_day "")
set(minute 0)
foreach(older RANGE 1 ${release_count})
  math(EXPR i "${release_count} + 1 - ${older}")
  if(release_${i}_day STREQUAL previous_day)
    math(EXPR minute "${minute} + 1")
  else()
    set(minute 0)
  endif()
  set(previous_day "${release_${i}_day}")
  rfc_date("${release_${i}_day}" ${minute} release_${i}_date)
endforeach()
set(changelog "")
foreach(i RANGE 1 ${release_count})
  string(APPEND changelog
    "${CPACK_DEBIAN_PACKAGE_NAME} (${release_${i}_version}) unstable; urgency=medium\n\n"
    "${release_${i}_text}\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${release_${i}_date}\n\n")
endforeach()
string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
if(NOT changelog MATCHES "^${CPACK_DEBIAN_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "CHANGELOG.md does not start with release ${CPACK_PACKAGE_VERSION}")
endif()

# Each package's tree: its manual pages compressed, its copyright and
# changelog.gz. The changelog is the source's, so it names folderwall in
# every package.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc_dir "${root}/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  file(GLOB manual_pages "${root}/share/man/man*/*.[0-9]")
  foreach(page IN LISTS manual_pages)
    compress("${page}")
  endforeach()
  file(MAKE_DIRECTORY "${doc_dir}")
  file(CHMOD "${doc_dir}" "${root}/share/doc"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  file(WRITE "${doc_dir}/copyright" "${copyright}")
  file(CHMOD "${doc_dir}/copyright" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(WRITE "${doc_dir}/changelog" "${changelog}")
  compress("${doc_dir}/changelog")
endforeach()
