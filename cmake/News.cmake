# NEWS.md is the one place where a version and its date are written. The
# build reads its version from there (the top CMakeLists.txt includes this
# file before project()), and the AppStream releases, the Debian changelog
# and the man pages' date are made from the same reading, so they cannot
# disagree. Releasing a version is writing its date in place of
# "unreleased".
#
#   ## 0.2.0 (unreleased)      only the heading on top may say unreleased
#   ## 0.1.0 (2026-12-13)      versions and dates go down the file
#
# Under a heading come paragraphs and items ("- ", continued by lines
# indented two spaces); `code` loses its backticks. Lines are at most 78
# characters, so that the Debian changelog, two columns deeper, keeps to
# 80. What stands before the first heading is an introduction, not read.
#
# vestrak_read_news(FILE) sets, in the caller's scope:
#   VESTRAK_VERSION, VESTRAK_RELEASE_DATE   the newest dated version
#   VESTRAK_NEWS_VERSIONS                   the dated versions, newest first
#   VESTRAK_NEWS_DATE_<version>             its date, YYYY-MM-DD
#   VESTRAK_NEWS_XML_<version>              its notes as AppStream markup
#   VESTRAK_NEWS_DEB_<version>              its notes as changelog lines
# vestrak_appstream_releases(OUT) and vestrak_debian_changelog(OUT PACKAGE
# MAINTAINER) then write the whole <releases> content and changelog.

set(vestrak_news_max_line 78)

function(vestrak_news_fail where message)
  message(FATAL_ERROR "${where}: ${message}")
endfunction()

# Days from 1970-01-01 to YEAR-MONTH-DAY (proleptic Gregorian; years >= 1).
function(vestrak_days_since_epoch out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# Checks a YYYY-MM-DD date, reporting WHERE when it is not a real day.
function(vestrak_check_date where date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    vestrak_news_fail("${where}" "${date} is not a date")
  endif()
  # "1MM - 100" reads MM as decimal even with its leading zero.
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  if(month LESS 1 OR month GREATER 12)
    vestrak_news_fail("${where}" "${date} is not a date")
  endif()
  set(month_days 31 28 31 30 31 30 31 31 30 31 30 31)
  math(EXPR by_4 "${year} % 4")
  math(EXPR by_100 "${year} % 100")
  math(EXPR by_400 "${year} % 400")
  if((by_4 EQUAL 0 AND NOT by_100 EQUAL 0) OR by_400 EQUAL 0)
    list(REMOVE_AT month_days 1)
    list(INSERT month_days 1 29)
  endif()
  math(EXPR index "${month} - 1")
  list(GET month_days ${index} last_day)
  if(day LESS 1 OR day GREATER last_day)
    vestrak_news_fail("${where}" "${date} is not a date")
  endif()
endfunction()

# YYYY-MM-DD as the Debian changelog writes a date: "Sun, 13 Dec 2026 00:00:00 +0000".
function(vestrak_rfc2822_date out date)
  string(REGEX MATCH "^([0-9]+)-([0-9][0-9])-([0-9][0-9])$" parts "${date}")
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  vestrak_days_since_epoch(days ${year} ${month} ${day})
  math(EXPR weekday_index "(${days} % 7 + 7 + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday_index} weekday)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(vestrak_news_escape_xml out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vestrak_read_news file)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(APPEND text "\n## end\n")  # closes the last section like any other
  set(versions)
  set(stored_variables)
  set(section "")           # the version being read, "" before the first heading
  set(section_dated FALSE)
  set(previous_version "")
  set(previous_date "")
  set(line_number 0)
  set(block "")             # "p" or "li" while a paragraph or an item is open
  set(block_text "")
  set(in_list FALSE)
  set(xml "")
  set(deb "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
    math(EXPR line_number "${line_number} + 1")
    set(where "${file}:${line_number}")
    string(REPLACE "`" "" plain "${line}")
    string(LENGTH "${line}" length)
    set(heading FALSE)
    if(line MATCHES "^## ")
      set(heading TRUE)
    endif()
    if(section STREQUAL "" AND NOT heading)
      continue()
    endif()
    if(length GREATER vestrak_news_max_line)
      vestrak_news_fail("${where}" "longer than ${vestrak_news_max_line} characters")
    endif()

    # A blank line, a new item or a heading ends the open paragraph or
    # item; so does a line not indented under an item.
    set(ends_block FALSE)
    if(heading OR line STREQUAL "" OR line MATCHES "^- ")
      set(ends_block TRUE)
    elseif(block STREQUAL "li" AND NOT line MATCHES "^  ")
      set(ends_block TRUE)
    endif()
    if(ends_block AND NOT block STREQUAL "")
      vestrak_news_escape_xml(block_text "${block_text}")
      if(block STREQUAL "li")
        if(NOT in_list)
          string(APPEND xml "        <ul>\n")
          set(in_list TRUE)
        endif()
        string(APPEND xml "          <li>${block_text}</li>\n")
      else()
        string(APPEND xml "        <p>${block_text}</p>\n")
      endif()
      set(block "")
      set(block_text "")
    endif()
    if(in_list AND NOT block STREQUAL "li" AND NOT line MATCHES "^- " AND NOT line STREQUAL "")
      string(APPEND xml "        </ul>\n")
      set(in_list FALSE)
    endif()

    if(heading)
      # Store the section that ends here.
      if(section_dated)
        if(xml STREQUAL "")
          vestrak_news_fail("${file}" "version ${section} has no notes")
        endif()
        string(REGEX REPLACE "\n+$" "\n" deb "${deb}")
        list(APPEND versions ${section})
        set(VESTRAK_NEWS_XML_${section} "${xml}")
        set(VESTRAK_NEWS_DEB_${section} "${deb}")
        list(APPEND stored_variables VESTRAK_NEWS_XML_${section} VESTRAK_NEWS_DEB_${section}
             VESTRAK_NEWS_DATE_${section})
      endif()
      set(xml "")
      set(deb "")
      if(text STREQUAL "")
        break()  # the heading added at the end
      endif()
      set(pattern "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\((unreleased|[0-9-]+)\\)$")
      if(NOT line MATCHES "${pattern}")
        vestrak_news_fail("${where}"
                          "a heading is \"## X.Y.Z (YYYY-MM-DD)\" or \"## X.Y.Z (unreleased)\"")
      endif()
      set(section ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      if(NOT previous_version STREQUAL "" AND NOT section VERSION_LESS previous_version)
        vestrak_news_fail("${where}" "${section} comes after ${previous_version}: newest first")
      endif()
      if(date STREQUAL "unreleased")
        if(NOT previous_version STREQUAL "")
          vestrak_news_fail("${where}" "only the version on top can be unreleased")
        endif()
        set(section_dated FALSE)
      else()
        vestrak_check_date("${where}" "${date}")
        if(NOT previous_date STREQUAL "" AND NOT date STRLESS previous_date)
          vestrak_news_fail("${where}" "${date} is not before ${previous_date}: newest first")
        endif()
        set(section_dated TRUE)
        set(previous_date ${date})
        set(VESTRAK_NEWS_DATE_${section} ${date})
      endif()
      set(previous_version ${section})
    elseif(line MATCHES "^#")
      vestrak_news_fail("${where}" "only \"## \" headings, one for each version, are read")
    elseif(line STREQUAL "")
      if(NOT deb STREQUAL "")
        string(APPEND deb "\n")
      endif()
    elseif(plain MATCHES "^- (.*)$")
      set(block "li")
      set(block_text "${CMAKE_MATCH_1}")
      string(APPEND deb "  * ${CMAKE_MATCH_1}\n")
    elseif(block STREQUAL "li" AND plain MATCHES "^  +([^ ].*)$")
      string(APPEND block_text " ${CMAKE_MATCH_1}")
      string(APPEND deb "    ${CMAKE_MATCH_1}\n")
    elseif(plain MATCHES "^ *([^ ].*)$")
      if(block STREQUAL "p")
        string(APPEND block_text " ${CMAKE_MATCH_1}")
      else()
        set(block "p")
        set(block_text "${CMAKE_MATCH_1}")
      endif()
      string(APPEND deb "  ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()

  if(NOT versions)
    vestrak_news_fail("${file}" "no version with a date: \"## X.Y.Z (YYYY-MM-DD)\"")
  endif()
  list(GET versions 0 newest)
  set(VESTRAK_VERSION ${newest} PARENT_SCOPE)
  set(VESTRAK_RELEASE_DATE ${VESTRAK_NEWS_DATE_${newest}} PARENT_SCOPE)
  set(VESTRAK_NEWS_VERSIONS ${versions} PARENT_SCOPE)
  foreach(variable IN LISTS stored_variables)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

# The content of <releases>: one <release> for each dated version.
function(vestrak_appstream_releases out)
  set(releases "")
  foreach(version IN LISTS VESTRAK_NEWS_VERSIONS)
    string(APPEND releases
           "    <release version=\"${version}\" date=\"${VESTRAK_NEWS_DATE_${version}}\">\n"
           "      <description>\n"
           "${VESTRAK_NEWS_XML_${version}}"
           "      </description>\n"
           "    </release>\n")
  endforeach()
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

# The Debian changelog of a native package: one entry for each dated version.
function(vestrak_debian_changelog out package maintainer)
  set(changelog "")
  foreach(version IN LISTS VESTRAK_NEWS_VERSIONS)
    vestrak_rfc2822_date(date ${VESTRAK_NEWS_DATE_${version}})
    if(NOT changelog STREQUAL "")
      string(APPEND changelog "\n")
    endif()
    string(APPEND changelog
           "${package} (${version}) unstable; urgency=medium\n\n"
           "${VESTRAK_NEWS_DEB_${version}}\n"
           " -- ${maintainer}  ${date}\n")
  endforeach()
  set(${out} "${changelog}" PARENT_SCOPE)
endfunction()
