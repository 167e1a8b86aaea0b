# cmake -DTEMPLATE=metainfo.xml.in -DOUTPUT=... -DDESKTOP_ID=... -DVERSION=... -DRELEASE_DATE=...
#       [-DHOMEPAGE=https://...] -P write-metainfo.cmake
# Writes the AppStream metainfo. The homepage is the build's setting: without one the metainfo
# names none, as a placeholder address would fail the validator's check that it answers.
foreach(name TEMPLATE OUTPUT DESKTOP_ID VERSION RELEASE_DATE)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "write-metainfo.cmake: ${name} is not set")
    endif()
endforeach()
set(KESTRAVA_HOMEPAGE_ELEMENT "")
if(HOMEPAGE)
    # Written into XML as it is: an address only, nothing that XML would read as markup.
    if(NOT HOMEPAGE MATCHES "^https?://[A-Za-z0-9._~:/?#@!$()*+,;=%-]+$")
        message(FATAL_ERROR "HOMEPAGE must be an http(s) address, got '${HOMEPAGE}'")
    endif()
    set(KESTRAVA_HOMEPAGE_ELEMENT "<url type=\"homepage\">${HOMEPAGE}</url>")
endif()
set(KESTRAVA_DESKTOP_ID ${DESKTOP_ID})
set(PROJECT_VERSION ${VERSION})
set(KESTRAVA_RELEASE_DATE ${RELEASE_DATE})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
