# The Debian package of both programs, built by CPack after a build:
#   cpack --config build/CPackConfig.cmake -G DEB -B build/package
# It holds what `cmake --install` installs, under /usr, with the package's own changelog and
# lintian overrides (packaging/debian). The programs in it are stripped, .comment too
# (the install rules in CMakeLists.txt). Its Depends line comes from the
# programs' own libraries (dpkg-shlibdeps, from dpkg-dev; CPack finds the programs with
# `file`), so it names the runtime libraries, never their -dev packages.
set(STILLCUTTER_PACKAGE_MAINTAINER "Orvanne <stillcutter@orvanne.example>"
  CACHE STRING "The Maintainer field of the Debian package (as in packaging/debian/changelog)")
set(STILLCUTTER_HOMEPAGE "https://orvanne.example/stillcutter"
  CACHE STRING "The Homepage field of the Debian package")

set(CPACK_PACKAGE_NAME stillcutter)
set(CPACK_PACKAGE_VENDOR Orvanne)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${STILLCUTTER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn the frames of a video into TIFF, PNG or JPEG stills")
# The extended description, its lines as the control file shows them (CPack indents them and
# marks the empty line).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Stillcutter turns the video stream of an AVI, MP4, QuickTime, Matroska or DV"
  "file into still images, one per frame, named after each frame's timecode"
  "(HH,MM,SS,FF.tif): uncompressed 24-bit RGB TIFF files by default, or TIFF"
  "compressed with Deflate, PNG (8 or 16 bits a sample) or JPEG. YUV video"
  "becomes RGB with the stream's own colour matrix, range and chroma siting."
  ""
  "Stillcutter is the dialog program: open a file, scrub through it, convert a"
  "range of frames or save the frame on show. stillcutter-cli does the same"
  "conversion for scripts and servers (info, convert, frame) and writes the very"
  "same files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything a plain install installs, and the install component "debian" that it leaves out:
# the package's changelog and lintian overrides.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)

# The Debian revision comes from the newest entry of the package's changelog
# (packaging/debian/changelog, installed as changelog.Debian.gz): a new packaging of the same
# version is a new entry there, "stillcutter (1.2-2) ...". Its version must be the project's.
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog" _changelog_head
  LIMIT_COUNT 1)
if(NOT _changelog_head MATCHES "^stillcutter \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with an entry "
    "\"stillcutter (VERSION-REVISION) ...\": ${_changelog_head}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "packaging/debian/changelog's newest entry is of version ${CMAKE_MATCH_1}, "
    "the project's is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STILLCUTTER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${STILLCUTTER_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libavfilter is loaded at run time when deinterlacing (dlopen), so dpkg-shlibdeps cannot see it:
# named here, the package of the major version built against.
string(REGEX MATCH "^[0-9]+" STILLCUTTER_AVFILTER_MAJOR "${AVFILTER_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libavfilter${STILLCUTTER_AVFILTER_MAJOR}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
