# Included by the top-level CMakeLists.txt before project(): the version and the date of a
# release come from one place, the top entry of the Debian changelog, as in a Debian source
# package. Sets
#   KESTRAVA_VERSION            X.Y.Z, the program's version
#   KESTRAVA_DEBIAN_REVISION    N, the package's revision of it (X.Y.Z-N)
#   KESTRAVA_RELEASE_DATE       YYYY-MM-DD of that entry (man page, metainfo)
#   KESTRAVA_SOURCE_DATE_EPOCH  its time in seconds: every time stamp the package carries, as
#                               dpkg-buildpackage does (unless SOURCE_DATE_EPOCH is set already)
# Editing the changelog runs the configuration again at the next build.

set(KESTRAVA_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog
    CACHE FILEPATH "The Debian changelog whose top entry gives the version and its date")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRAVA_CHANGELOG})

# Older build folders kept the version as a setting of their own, which hid every later edit.
if(DEFINED CACHE{KESTRAVA_VERSION})
    set(stale_version $CACHE{KESTRAVA_VERSION})
    unset(KESTRAVA_VERSION CACHE)
endif()

file(STRINGS ${KESTRAVA_CHANGELOG} changelog_lines ENCODING UTF-8)
list(GET changelog_lines 0 changelog_first)
if(NOT changelog_first MATCHES "^kestrava-tahsilat \\(([0-9]+\\.[0-9]+\\.[0-9]+)-([0-9]+)\\) ")
    message(FATAL_ERROR "${KESTRAVA_CHANGELOG}: the first line must name the version as "
                        "'kestrava-tahsilat (X.Y.Z-N) unstable; urgency=medium', "
                        "got '${changelog_first}'")
endif()
set(KESTRAVA_VERSION ${CMAKE_MATCH_1})
set(KESTRAVA_DEBIAN_REVISION ${CMAKE_MATCH_2})

# The top entry's trailer: " -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000".
set(changelog_date "")
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^ -- .+>  (.+)$")
        set(changelog_date ${CMAKE_MATCH_1})
        break()
    endif()
endforeach()
if(NOT changelog_date)
    message(FATAL_ERROR "${KESTRAVA_CHANGELOG}: the top entry has no ' -- Name <address>  DATE' "
                        "line (DATE as 'date -R' writes it)")
endif()
execute_process(COMMAND date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_failed ERROR_QUIET)
if(date_failed)
    message(FATAL_ERROR "${KESTRAVA_CHANGELOG}: '${changelog_date}' is no date ('date -R')")
endif()
execute_process(COMMAND date -u -d "@${changelog_epoch}" +%F
                OUTPUT_VARIABLE KESTRAVA_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KESTRAVA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    set(KESTRAVA_SOURCE_DATE_EPOCH ${changelog_epoch})
endif()

if(DEFINED stale_version AND NOT stale_version STREQUAL KESTRAVA_VERSION)
    message(WARNING "KESTRAVA_VERSION=${stale_version} is no longer a setting and was dropped: "
                    "the version is the top entry of ${KESTRAVA_CHANGELOG} "
                    "(${KESTRAVA_VERSION}-${KESTRAVA_DEBIAN_REVISION}); for another version add "
                    "an entry there, or give -DKESTRAVA_CHANGELOG=FILE")
endif()
message(STATUS "Version ${KESTRAVA_VERSION}-${KESTRAVA_DEBIAN_REVISION} of "
               "${KESTRAVA_RELEASE_DATE}, from ${KESTRAVA_CHANGELOG}")
