# Installing and packaging. src/ui installs the window program, its desktop
# entry and its icons; this adds the command-line tool, the AppStream
# metainfo, the man pages, the shell completions and the package's
# documents, and has CPack make a Debian package of the whole
# (scripts/package). The version is project(VERSION)'s throughout; it, the
# release date, the AppStream releases and the Debian changelog come from
# NEWS.md (cmake/News.cmake).
include(GNUInstallDirs)

set(VESTRAK_HOMEPAGE "https://www.example.org/software/vestrak/")
set(VESTRAK_MAINTAINER "The Vestrak developers <vk@example.org>")
# The screenshots as the repository serves them at the tag of this version,
# so that each release's metainfo shows that release's windows.
set(VESTRAK_SCREENSHOTS_URL "${VESTRAK_HOMEPAGE}raw/v${PROJECT_VERSION}/docs/screenshots/")

install(TARGETS vestrak-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Shell completion for vestrak-cli, where bash-completion looks (pkg-config's
# completionsdir of bash-completion, under this prefix) and where Debian's
# zsh looks for the completions of packages.
install(FILES ${PROJECT_SOURCE_DIR}/data/completions/vestrak-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vestrak-cli)
install(FILES ${PROJECT_SOURCE_DIR}/data/completions/_vestrak-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The package's documents as Debian keeps them: the copyright in the
# machine-readable format, and the changelog of a native package made from
# NEWS.md and compressed. The lintian overrides say why each remaining
# complaint is not one.
set(vestrak_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vestrak)
vestrak_debian_changelog(vestrak_changelog vestrak "${VESTRAK_MAINTAINER}")
set(changelog_file ${CMAKE_BINARY_DIR}/debian/changelog)
# Written as it stands (no variables replaced), and only when it changed.
set(changelog_written "")
if(EXISTS ${changelog_file})
  file(READ ${changelog_file} changelog_written)
endif()
if(NOT changelog_written STREQUAL vestrak_changelog)
  file(WRITE ${changelog_file} "${vestrak_changelog}")
endif()
add_custom_command(
  OUTPUT ${changelog_file}.gz
  COMMAND gzip -9 --no-name --force --keep ${changelog_file}
  DEPENDS ${changelog_file}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(vestrak_changelog ALL DEPENDS ${changelog_file}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${changelog_file}.gz
        DESTINATION ${vestrak_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vestrak)

# The man pages, with the version filled in and compressed as Debian keeps them.
set(vestrak_man_pages vestrak-cli)
if(TARGET vestrak)
  list(APPEND vestrak_man_pages vestrak)
endif()
set(vestrak_man_outputs)
foreach(page IN LISTS vestrak_man_pages)
  set(man_file ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${page}.1.in ${man_file} @ONLY)
  add_custom_command(
    OUTPUT ${man_file}.gz
    COMMAND gzip -9 --no-name --force --keep ${man_file}
    DEPENDS ${man_file}
    COMMENT "Compressing the man page ${page}.1"
    VERBATIM)
  list(APPEND vestrak_man_outputs ${man_file}.gz)
endforeach()
add_custom_target(vestrak_man_pages ALL DEPENDS ${vestrak_man_outputs})
install(FILES ${vestrak_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The AppStream metainfo describes the window program, so it comes with it.
set(VESTRAK_APPSTREAM_ID org.example.vestrak)
if(TARGET vestrak)
  vestrak_appstream_releases(VESTRAK_APPSTREAM_RELEASES)
  configure_file(${PROJECT_SOURCE_DIR}/data/vestrak.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/${VESTRAK_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${VESTRAK_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# A stripped install (CPack's, or cmake --install --strip) also drops the
# compilers' identification, as Debian's own packages do; it runs after the
# programs are installed, so it sees them stripped.
set(vestrak_programs vestrak-cli)
if(TARGET vestrak)
  list(APPEND vestrak_programs vestrak)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${vestrak_programs})
      execute_process(
        COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The Debian package: vestrak_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrak)
set(CPACK_PACKAGE_VENDOR "The Vestrak developers")
set(CPACK_PACKAGE_CONTACT "${VESTRAK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
Vestrak cleans and trims MP3 and MP2 files, also MPEG audio inside
RIFF/WAV, without decoding them: every frame that is kept stays exactly as
it was. It reports junk, missing headers, bad CRCs, a cut-off last frame
and header fields that change, proposes a cut of the digital silence at
both ends, and writes the kept frames whole and in order, in place or to a
new file.

The package holds the window program, vestrak, and the command-line tool,
vestrak-cli, for scripts and batches.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VESTRAK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads its
# platform plugin (xcb, wayland) at run time, which no link shows; the
# window font is a preference with a fallback.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET vestrak)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
endif()
include(CPack)
